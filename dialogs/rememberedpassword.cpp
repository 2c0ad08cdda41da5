#include "rememberedpassword.h"

#include "apppaths.h"
#include "config.h"
#include "gbktext.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <atomic>

namespace {
const char kService[] = "Zembrica";
const char kDefaultKeyCharacter = 'Z';
std::atomic<bool> keyringEnabled{true};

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

bool keyringWrite(const char *key, const QString &password)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromLatin1(key));
    job.setTextData(password);
    return runJob(job);
}

bool keyringRead(const char *key, QString *password)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromLatin1(key));
    if (!runJob(job))
        return false;
    *password = job.textData();
    return true;
}

void keyringDelete(const char *key)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromLatin1(key));
    runJob(job);
}

void restrictToOwner(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

const RememberedPassword::Slot RememberedPassword::kLogin{"login-password", "password"};

void RememberedPassword::setKeyringEnabled(bool enabled)
{
    keyringEnabled = enabled;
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

QString RememberedPassword::load(Config &config, const Slot &slot)
{
    QString password;
    if (keyringEnabled && keyringRead(slot.keyringKey, &password))
        return password;
    return restore(config.Get(QString::fromLatin1(slot.configKey)).toString(), keyCharacter());
}

void RememberedPassword::save(Config &config, const QString &password, const Slot &slot)
{
    const QString configKey = QString::fromLatin1(slot.configKey);
    if (keyringEnabled && keyringWrite(slot.keyringKey, password)) {
        // The keyring holds it: no copy of any form stays in the settings.
        config.Remove(configKey);
        return;
    }
    config.Set(configKey, protect(password, keyCharacter()));
    config.sync();
    restrictToOwner(config.path());
}

void RememberedPassword::forget(Config &config, const Slot &slot)
{
    if (keyringEnabled)
        keyringDelete(slot.keyringKey);
    config.Remove(QString::fromLatin1(slot.configKey));
}
