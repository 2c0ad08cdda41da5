#pragma once

// What the administration dialogs add to a meeting dialog's session: the
// super administrator's password check and its change. The server grants
// the right to one connection; the session renews the accepted check after
// each reconnection. GUI thread only.

#include "dialogsession.h"

struct CUserNameData;

class ManagementSession : public DialogSession
{
public:
    static std::shared_ptr<ManagementSession> of(Zembrica &session);

    // Asks the server to check the password (89).
    virtual void sendManagementLogin(const CUserNameData &record) = 0;
    // The password was changed: the renewal uses the new one.
    virtual void managementPasswordChanged(const QString &password) = 0;
};
