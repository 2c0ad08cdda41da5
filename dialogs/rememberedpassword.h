#pragma once

#include "config.h"

#include <QChar>
#include <QString>

#include <memory>

class Config;

// The login password the user asked to remember. It goes to the desktop
// keyring when one answers; otherwise its protected form is kept under
// "password" in "Config.ini", and the file is made readable by the user only.
// The clear password never reaches a file or a log.
//
// Every copy of the program keeps its settings in its own folder (a second
// copy runs from another one), so a keyring entry belongs to that folder and
// to the account it is for: copies and accounts never overwrite each other's
// password. An entry kept under the slot's bare key by an earlier version is
// taken over once, at the first load.
class RememberedPassword
{
public:
    // Where one remembered secret lives: its keyring entry, and the key of
    // its protected form in "Config.ini" when no keyring answers.
    struct Slot {
        const char *keyringKey;
        TextSetting configKey;
    };
    // The login password ("password").
    static const Slot kLogin;

    // account: whose secret it is (the login name); empty when the slot
    // holds one secret for the copy.
    static QString load(Config &config, const Slot &slot = kLogin, const QString &account = QString());
    static void save(Config &config, const QString &password, const Slot &slot = kLogin,
                     const QString &account = QString());
    // Unticking "保存密码": nothing of the password is kept anywhere.
    static void forget(Config &config, const Slot &slot = kLogin, const QString &account = QString());

    // The keyring entry of a slot: the slot's key, the folder of the copy's
    // "Config.ini" and the account.
    static QString keyringKey(const Config &config, const Slot &slot, const QString &account);

    // The reversible scrambler of the stored form (own inverse for ASCII).
    static QString toXOREncryptUncrypt(const QString &text, QChar key);
    static QString protect(const QString &password, QChar key);
    static QString restore(const QString &stored, QChar key);

    // The key character: a setting of its own, never written to "Config.ini".
    static QChar keyCharacter();

    // The desktop keyring, reached by key. False when it does not answer
    // (or, for read, holds no such entry).
    class Keyring
    {
    public:
        virtual ~Keyring() = default;
        virtual bool read(const QString &key, QString *secret) = 0;
        virtual bool write(const QString &key, const QString &secret) = 0;
        virtual void remove(const QString &key) = 0;
    };
    // The keyring used: the desktop's (QtKeychain) unless a test sets
    // another; nullptr: none, the file form only. Returns the one it replaces.
    static std::shared_ptr<Keyring> setKeyring(std::shared_ptr<Keyring> keyring);
    // The keyring is used unless switched off (no keyring, or tests of the file form).
    static void setKeyringEnabled(bool enabled);
};
