/*
 * Gives the video wall its narrow view of the meeting session. Calls made through the
 * VideoWallSession interface land in one adapter, which hands them on to the Zembrica session it
 * was built over, mostly unchanged. A few reach deeper, into the room state or the media channels'
 * screen and video links. The adapter keeps no state beyond that reference, so the answers come
 * from the session at the time of the call.
 */
#include "videowallsession.h"

#include "ffmpeglink.h"
#include "zembrica.h"
#include "customevents.h"

namespace {

// The one place where the video wall reaches the session.
class MeetingVideoWall final : public VideoWallSession
{
public:
    explicit MeetingVideoWall(Zembrica &session) : session_(session) {}

    // The room state holds a number that is read with load(); any value other than zero counts as
    // being chairman.
    bool isChairman() const override { return session_.roomState().chairman.load() != 0; }
    // The list is returned by value, so the caller can walk it while acting on users, but it does
    // not follow later changes. Ask again after an update.
    std::vector<CPlayerData> users() const override { return session_.userListSnapshot(); }
    Wire::NameField ownName() const override { return session_.ownName(); }
    void showNotice(const QString &text) override { session_.ShowMessage(text); }
    // Posts an event to the main window; nothing is redrawn in this call itself.
    void userListChanged() override { session_.postToMainWindow(ZEvent::UserListChanged); }

    bool isHasVideoPlay(const char *name) const override { return session_.isHasVideoPlay(name); }
    void OpenVideoPlayer(const char *name, int window) override { session_.OpenVideoPlayer(name, window); }
    void deliverVideoSetting(const char *name, int window) override { session_.deliverVideoSetting(name, window); }
    void stopUserVideo(const char *name) override { session_.stopUserVideo(name); }
    void CloseAllVideo() override { session_.CloseAllVideo(); }

    void SendChairmanSelUserData(const char *name, int kind, int on, int window) override
    {
        session_.SendChairmanSelUserData(name, kind, on, window);
    }
    void SendChairmanCloseSelUserData(const char *name, int kind, int on, int window) override
    {
        session_.SendChairmanCloseSelUserData(name, kind, on, window);
    }
    void SendTextLine(int window, int on, const char *addressee) override
    {
        session_.SendTextLine(window, on, addressee);
    }
    void SendChairmanInterfaceSelUserData(const char *addressee) override
    {
        session_.SendChairmanInterfaceSelUserData(addressee);
    }
    void SendChairmanFPInterfaceSel(const char *addressee, int page) override
    {
        session_.SendChairmanFPInterfaceSel(addressee, page);
    }
    void SendDeleteAllVideo(int parameter, const char *name) override { session_.SendDeleteAllVideo(parameter, name); }
    void SendFPScreenMode(bool on) override { session_.SendFPScreenMode(on); }

    void AddScreenPlay(const char *name) override { session_.AddScreenPlay(name); }
    void DeleteScreenPlay(const char *name) override { session_.DeleteScreenPlay(name); }
    void unSelectPlayer(const char *name, int kind) override { session_.unSelectPlayer(name, kind); }
    void newSelectPlay(int kind) override { session_.newSelectPlay(kind); }
    void setScreenSending(bool on) override
    {
        // Only the flag on the screen link changes here, stored as 1 or 0. Telling the room about
        // the share takes the separate messages above.
        session_.mediaChannels().screenLink().sendScreen = on ? 1 : 0;
    }
    int screenPictureMode() const override
    {
        return session_.mediaChannels().screenLink().screenPictureMode();
    }
    void setOwnPreviewSeen(bool seen) override
    {
        session_.mediaChannels().videoLink().setWindowSeen(seen);
    }

private:
    // Not owned: the session must outlive the adapter.
    Zembrica &session_;
};

} // namespace

// The caller owns the returned adapter but not the session behind it. The concrete class stays
// private to this file, so callers depend on the interface alone.
std::unique_ptr<VideoWallSession> VideoWallSession::of(Zembrica &session)
{
    return std::make_unique<MeetingVideoWall>(session);
}
