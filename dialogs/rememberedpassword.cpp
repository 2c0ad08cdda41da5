#include "rememberedpassword.h"

#include "apppaths.h"
#include "config.h"
#include "gbktext.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <atomic>


namespace {
const char kService[] = "Zembrica";
const char kDefaultKeyCharacter = 'Z';

// Runs a keyring job to its end without blocking the GUI thread for good:
// a desktop without a keyring answers at once, a stuck one gives up after 3 s.
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && job.error() == QKeychain::NoError;
}

class DesktopKeyring : public RememberedPassword::Keyring
{
public:
    bool read(const QString &key, QString *secret) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setKey(key);
        if (!runJob(job))
            return false;
        *secret = job.textData();
        return true;
    }
    bool write(const QString &key, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
        job.setKey(key);
        job.setTextData(secret);
        return runJob(job);
    }
    void remove(const QString &key) override
    {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
        job.setKey(key);
        runJob(job);
    }
};

// GUI thread only, as the dialogs that remember passwords.
std::shared_ptr<RememberedPassword::Keyring> &keyringSetting()
{
    static std::shared_ptr<RememberedPassword::Keyring> keyring = std::make_shared<DesktopKeyring>();
    return keyring;
}
std::atomic<bool> keyringEnabled{true};

RememberedPassword::Keyring *keyring()
{
    return keyringEnabled ? keyringSetting().get() : nullptr;
}

void restrictToOwner(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

const RememberedPassword::Slot RememberedPassword::kLogin{"login-password", ConfigKeys::password};

void RememberedPassword::setKeyringEnabled(bool enabled)
{
    keyringEnabled = enabled;
}

std::shared_ptr<RememberedPassword::Keyring> RememberedPassword::setKeyring(std::shared_ptr<Keyring> keyring)
{
    std::swap(keyringSetting(), keyring);
    return keyring;
}

QString RememberedPassword::keyringKey(const Config &config, const Slot &slot, const QString &account)
{
    // The folder as the file system names it: the same copy always gives
    // the same key, however its path was written.
    const QFileInfo settings(config.path());
    const QString canonical = QFileInfo(settings.absolutePath()).canonicalFilePath();
    const QString folder = canonical.isEmpty() ? settings.absolutePath() : canonical;
    QString key = QString::fromLatin1(slot.keyringKey) + QLatin1Char('|') + folder;
    if (!account.isEmpty())
        key += QLatin1Char('|') + account;
    return key;
}

QChar RememberedPassword::keyCharacter()
{
    QSettings settings(AppPaths::applicationFolder() + QStringLiteral("/login.ini"), QSettings::IniFormat);
    const QString value = settings.value(QStringLiteral("passwordKey")).toString();
    if (value.size() == 1 && value.at(0).unicode() < 128)
        return value.at(0);
    return QLatin1Char(kDefaultKeyCharacter);
}

QString RememberedPassword::toXOREncryptUncrypt(const QString &text, QChar key)
{
    QString result(text.size(), QChar());
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        int value = unit < 256 ? unit : 0;
        if (key.unicode() < 256)
            value ^= key.unicode();
        // Only the low byte remains, read as a signed byte.
        result[i] = QChar(static_cast<ushort>(static_cast<short>(static_cast<signed char>(value & 0xFF))));
    }
    return result;
}

QString RememberedPassword::protect(const QString &password, QChar key)
{
    const QString base64 = QString::fromLatin1(GbkText::fromUnicode(password).toBase64());
    return toXOREncryptUncrypt(base64, key);
}

QString RememberedPassword::restore(const QString &stored, QChar key)
{
    const QString base64 = toXOREncryptUncrypt(stored, key);
    QByteArray decoded;
    const auto result = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return QString();
    decoded = *result;
    const int nul = decoded.indexOf('\0');
    if (nul >= 0)
        decoded.truncate(nul);
    return GbkText::toUnicode(decoded);
}

QString RememberedPassword::load(Config &config, const Slot &slot, const QString &account)
{
    if (Keyring *ring = keyring()) {
        QString password;
        const QString key = keyringKey(config, slot, account);
        if (ring->read(key, &password))
            return password;
        // Kept by an earlier version under the bare key, shared by every
        // copy: taken over by this copy and account, then gone.
        const QString oldKey = QString::fromLatin1(slot.keyringKey);
        if (ring->read(oldKey, &password)) {
            if (ring->write(key, password))
                ring->remove(oldKey);
            return password;
        }
    }
    return restore(config.get(slot.configKey), keyCharacter());
}

void RememberedPassword::save(Config &config, const QString &password, const Slot &slot, const QString &account)
{
    Keyring *ring = keyring();
    if (ring && ring->write(keyringKey(config, slot, account), password)) {
        // The keyring holds it: no copy of any form stays in the settings.
        config.remove(slot.configKey);
        return;
    }
    config.set(slot.configKey, protect(password, keyCharacter()));
    config.sync();
    restrictToOwner(config.path());
}

void RememberedPassword::forget(Config &config, const Slot &slot, const QString &account)
{
    // An entry under the bare key may be another copy's, which takes it
    // over at its next start: it stays.
    if (Keyring *ring = keyring())
        ring->remove(keyringKey(config, slot, account));
    config.remove(slot.configKey);
}
