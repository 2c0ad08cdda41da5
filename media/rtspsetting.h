#pragma once

// The network camera's address as the settings keep it ("rtsp"). A password
// inside it is remembered where the login password is (the desktop keyring,
// else a protected form in "Config.ini"), never kept in the file in clear:
// "rtsp" holds the address without it. An address an older file holds with
// its password in clear is still read as it is.

#include <QString>

class Config;

namespace RtspSetting {

// The stored address, as the dialog shows it.
QString storedAddress(Config &config);
// The address to open for one the user sees: with the remembered password
// put back when it names a user but no password and is the stored one.
QString addressToOpen(Config &config, const QString &shown);
// Stores an address: "rtsp" without its password, the password remembered.
// An address without a password forgets the remembered one, unless it is
// the stored address itself (shown without it).
void store(Config &config, const QString &address);

} // namespace RtspSetting
