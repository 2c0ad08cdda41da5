#pragma once

#include <QChar>
#include <QString>

class Config;

// The login password the user asked to remember. It goes to the desktop
// keyring when one answers; otherwise its protected form is kept under
// "password" in "Config.ini", and the file is made readable by the user only.
// The clear password never reaches a file or a log.
class RememberedPassword
{
public:
    // Where one remembered secret lives: its keyring entry, and the key of
    // its protected form in "Config.ini" when no keyring answers.
    struct Slot {
        const char *keyringKey;
        const char *configKey;
    };
    // The login password ("password").
    static const Slot kLogin;

    static QString load(Config &config, const Slot &slot = kLogin);
    static void save(Config &config, const QString &password, const Slot &slot = kLogin);
    // Unticking "保存密码": nothing of the password is kept anywhere.
    static void forget(Config &config, const Slot &slot = kLogin);

    // The reversible scrambler of the stored form (own inverse for ASCII).
    static QString toXOREncryptUncrypt(const QString &text, QChar key);
    static QString protect(const QString &password, QChar key);
    static QString restore(const QString &stored, QChar key);

    // The key character: a setting of its own, never written to "Config.ini".
    static QChar keyCharacter();

    // The keyring is used unless switched off (no keyring, or tests of the file form).
    static void setKeyringEnabled(bool enabled);
};
