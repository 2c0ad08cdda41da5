#pragma once

// The session's side of the dialogs' interfaces: SessionSide<Interface>
// answers what every meeting dialog takes (DialogSession) from the program's
// session; each dialog's own interface is finished in sessionside.cpp (or,
// for the media dialogs, in media/dialogs/mediasessionside.cpp). Only these
// files reach the session's façade for the dialogs. GUI thread only.

#include "dialogsession.h"
#include "zembrica.h"

template <typename Interface>
class SessionSide : public Interface
{
public:
    explicit SessionSide(Zembrica &session)
        : session_(session)
    {
    }

    int send(const char *payload, int length, int type) override
    {
        return session_.SendDataType(payload, length, type);
    }
    Wire::NameField ownName() const override { return session_.ownName(); }
    int roomId() const override { return session_.roomState().roomId.load(); }
    bool isChairman() const override { return session_.roomState().chairman.load() != 0; }
    std::vector<CPlayerData> users() const override { return session_.userListSnapshot(); }
    void showNotice(const QString &text) override { session_.ShowMessage(text); }
    DialogReceivers &receivers() override { return session_.dialogReceivers(); }
    MeetingRecords &records() override { return session_.records(); }
    MeetingState &meeting() override { return session_.meeting(); }

protected:
    Zembrica &session_;
};
