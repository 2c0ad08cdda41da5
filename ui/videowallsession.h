#pragma once

// What the video wall takes from the meeting's session besides the video
// bindings and the meeting state, all of it here: the Parts' video and
// selection messages, the room's users, the own screen share's channel and
// the own camera's preview. GUI thread only.

#include "sessionrecords.h"
#include "wireframe.h"

#include <QString>

#include <memory>
#include <vector>

class Zembrica;

class VideoWallSession
{
public:
    virtual ~VideoWallSession() = default;

    virtual bool isChairman() const = 0;
    // The room's users, in the user list's order.
    virtual std::vector<CPlayerData> users() const = 0;
    // The own name as it travels (GBK).
    virtual Wire::NameField ownName() const = 0;
    // A line in the meeting's notices.
    virtual void showNotice(const QString &text) = 0;
    // The user list is shown anew.
    virtual void userListChanged() = 0;

    // Binding users' video to windows (the session's functions of the same names).
    virtual bool isHasVideoPlay(const char *name) const = 0;
    virtual void OpenVideoPlayer(const char *name, int window) = 0;
    virtual void deliverVideoSetting(const char *name, int window) = 0;
    virtual void stopUserVideo(const char *name) = 0;
    virtual void CloseAllVideo() = 0;

    // The chairman's messages to the room.
    virtual void SendChairmanSelUserData(const char *name, int kind, int on, int window) = 0;
    virtual void SendChairmanCloseSelUserData(const char *name, int kind, int on, int window) = 0;
    virtual void SendTextLine(int window, int on, const char *addressee) = 0;
    virtual void SendChairmanInterfaceSelUserData(const char *addressee) = 0;
    virtual void SendChairmanFPInterfaceSel(const char *addressee, int page) = 0;
    virtual void SendDeleteAllVideo(int parameter, const char *name) = 0;
    virtual void SendFPScreenMode(bool on) = 0;

    // The own screen share (the split-screen sync sends the video page as it).
    virtual void AddScreenPlay(const char *name) = 0;
    virtual void DeleteScreenPlay(const char *name) = 0;
    virtual void unSelectPlayer(const char *name, int kind) = 0;
    virtual void newSelectPlay(int kind) = 0;
    virtual void setScreenSending(bool on) = 0;
    // The screen channel's picture mode: 0 quality first, 1 efficiency first.
    virtual int screenPictureMode() const = 0;
    // Whether the own camera's preview can be seen (not drawn when not).
    virtual void setOwnPreviewSeen(bool seen) = 0;

    // The one over that session.
    static std::unique_ptr<VideoWallSession> of(Zembrica &session);
};
