#include "rtspaddress.h"

namespace {

// Where the user part of the address lies: [begin, at) before the "@" at
// index at. False when the address has no user part.
struct UserPart {
    int begin = -1;
    int at = -1;
    int colon = -1; // between user and password, -1 when none
};

bool findUserPart(const QString &address, UserPart *part)
{
    const int scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return false;
    const int begin = scheme + 3;
    int end = address.indexOf(QLatin1Char('/'), begin);
    if (end < 0)
        end = address.size();
    // The last "@" of the authority ends the user part: a password may hold "@".
    const int at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < begin)
        return false;
    part->begin = begin;
    part->at = at;
    const int colon = address.indexOf(QLatin1Char(':'), begin);
    part->colon = colon >= 0 && colon < at ? colon : -1;
    return true;
}

} // namespace

namespace RtspAddress {

QString redacted(const QString &address)
{
    UserPart part;
    if (!findUserPart(address, &part))
        return address;
    return address.left(part.begin) + address.mid(part.at + 1);
}

QString password(const QString &address)
{
    UserPart part;
    if (!findUserPart(address, &part) || part.colon < 0)
        return QString();
    return address.mid(part.colon + 1, part.at - part.colon - 1);
}

QString withoutPassword(const QString &address)
{
    UserPart part;
    if (!findUserPart(address, &part) || part.colon < 0)
        return address;
    return address.left(part.colon) + address.mid(part.at);
}

QString withPassword(const QString &address, const QString &newPassword)
{
    UserPart part;
    if (newPassword.isEmpty() || !findUserPart(address, &part) || part.colon >= 0)
        return address;
    return address.left(part.at) + QLatin1Char(':') + newPassword + address.mid(part.at);
}

} // namespace RtspAddress
