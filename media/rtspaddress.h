#pragma once

// The parts of an RTSP address that must not be shown, logged or stored in
// clear: the user name and password between "rtsp://" and "@".
//
//   rtsp://admin:secret@192.168.1.64:554/11
//          ^^^^^ ^^^^^^
//          user  password

#include <QString>

namespace RtspAddress {

// The address without user and password, for diagnostics.
QString redacted(const QString &address);
// The password, empty when the address has none.
QString password(const QString &address);
// The address with its password taken out (the user name stays).
QString withoutPassword(const QString &address);
// The address with that password put in after its user name; unchanged
// when it names no user or already carries a password.
QString withPassword(const QString &address, const QString &password);

} // namespace RtspAddress
