/*
 * Connects the dialogs' narrow interfaces to the one session object. Each class here inherits the
 * common part from SessionSide and forwards the remaining calls, and the static of() functions
 * return it as its interface, so a dialog depends on the interface alone. The shared pointer owns
 * the adapter but not the session, which is held by reference and must outlive every holder.
 */
#include "sessionside.h"

#include "loginpwsettingdialog.h"
#include "managementsession.h"
#include "selsharetypedialog.h"
#include "systemsettingdlg.h"
#include "customevents.h"

namespace {

// The inherited constructor takes the session, so make_shared in of() can build this class without
// a constructor of its own. The same holds for the three classes below.
class ManagementSide final : public SessionSide<ManagementSession>
{
public:
    using SessionSide::SessionSide;
    void sendManagementLogin(const CUserNameData &record) override { session_.sendManagementLogin(record); }
    void managementPasswordChanged(const QString &password) override
    {
        session_.managementPasswordChanged(password);
    }
};

class LoginPasswordSide final : public SessionSide<LoginPasswordSession>
{
public:
    using SessionSide::SessionSide;
    void setLoginPassword(const QString &password) override { session_.setLoginPassword(password); }
};

class OwnStreamSide final : public SessionSide<OwnStreamSession>
{
public:
    using SessionSide::SessionSide;
    // Read from the settings on each call, so a change made while a dialog is open is seen at the
    // next question. Any nonzero value counts as sending.
    bool sendsAudio() const override { return session_.streamSettings().sendAudio != 0; }
    void SendHasVideo(int kind, int has, const char *ownName, const char *addressee) override
    {
        session_.SendHasVideo(kind, has, ownName, addressee);
    }
    // The result is the session's own, passed on so that the dialog can act on it.
    bool AddHasNoVideo(const char *name) override { return session_.AddHasNoVideo(name); }
    void DeleteHasNoVideo(const char *name) override { session_.DeleteHasNoVideo(name); }
    void DeleteVideoPlay(const char *name) override { session_.DeleteVideoPlay(name); }
    // Posts an event rather than calling the window, so the list is not rebuilt inside the
    // dialog's call.
    void userListChanged() override { session_.postToMainWindow(ZEvent::UserListChanged); }
};

class FloorSide final : public SessionSide<FloorSession>
{
public:
    using SessionSide::SessionSide;
    void SendUserListData(const char *name, const QString &kind, int on) override
    {
        session_.SendUserListData(name, kind, on);
    }
    bool anyChairManPlay() const override { return session_.anyChairManPlay(); }
    bool anyScreenPlay() const override { return session_.anyScreenPlay(); }
    // The request's type comes from the dialog: selShareTypeDialog passes Wire::SpeakRequest with
    // answer 0.
    void sendShortRequest(std::uint8_t type, int answer, const QByteArray &gbkName) override
    {
        session_.sendShortRequest(type, answer, gbkName);
    }
    void userListChanged() override { session_.postToMainWindow(ZEvent::UserListChanged); }
    void setSpeakButtonText(const QString &text) override
    {
        // The lambda runs later, when the caller's string may be gone, so it captures text by
        // value; a reference could dangle.
        session_.queueToMainWindow([text](SessionWindow *window) { window->setSpeakButtonText(text); });
    }
};

} // namespace

// SessionSide already implements all that DialogSession asks, so the template is used directly.
// The other interfaces add pure virtual functions and need a class from above.
std::shared_ptr<DialogSession> DialogSession::of(Zembrica &session)
{
    return std::make_shared<SessionSide<DialogSession>>(session);
}

std::shared_ptr<ManagementSession> ManagementSession::of(Zembrica &session)
{
    return std::make_shared<ManagementSide>(session);
}

std::shared_ptr<LoginPasswordSession> LoginPasswordSession::of(Zembrica &session)
{
    return std::make_shared<LoginPasswordSide>(session);
}

std::shared_ptr<OwnStreamSession> OwnStreamSession::of(Zembrica &session)
{
    return std::make_shared<OwnStreamSide>(session);
}

// A new pure virtual function in FloorSession needs an override in FloorSide, or this make_shared
// no longer compiles.
std::shared_ptr<FloorSession> FloorSession::of(Zembrica &session)
{
    return std::make_shared<FloorSide>(session);
}
