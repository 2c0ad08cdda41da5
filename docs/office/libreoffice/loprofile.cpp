#include "loprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <unistd.h>

namespace {

// The profile arguments of every running process (each process's command
// line names its profile when it is an office).
QSet<QString> profilesInUse()
{
    QSet<QString> used;
    const QLatin1String prefix("-env:UserInstallation=");
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &argument : commandLine.readAll().split('\0')) {
            const QString text = QString::fromLocal8Bit(argument);
            if (text.startsWith(prefix))
                used.insert(QUrl(text.mid(prefix.size())).toLocalFile());
        }
    }
    return used;
}

bool processRuns(qint64 pid) { return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

} // namespace

namespace LoProfile {

bool inUse(const QString &folder) { return profilesInUse().contains(QDir(folder).absolutePath()); }

QString claim(const QString &base)
{
    QDir().mkpath(base);
    QDir profiles(base);
    const QSet<QString> used = profilesInUse();
    const auto usedByOffice = [&](const QString &name) { return used.contains(profiles.absoluteFilePath(name)); };

    // Ours, unless an office left by an ended copy of the same process id
    // still runs in it.
    const QString pid = QString::number(::getpid());
    QString own = pid;
    for (int n = 1; usedByOffice(own); ++n)
        own = QStringLiteral("%1-%2").arg(pid).arg(n);

    // Folders of copies that have ended ("<pid>" or "<pid>-<n>"), without an
    // office in them: the first one becomes ours, the others go.
    static const QRegularExpression copyFolder(QStringLiteral("^(\\d+)(-\\d+)?$"));
    for (const QString &name : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QRegularExpressionMatch match = copyFolder.match(name);
        if (!match.hasMatch() || name == own || usedByOffice(name))
            continue;
        if (match.captured(1) != pid && processRuns(match.captured(1).toLongLong()))
            continue; // another copy's
        if (!profiles.exists(own) && profiles.rename(name, own))
            continue;
        QDir(profiles.absoluteFilePath(name)).removeRecursively();
    }
    profiles.mkpath(own);
    // The lock of an office that is gone: the office would ask about it.
    QFile::remove(profiles.absoluteFilePath(own + QStringLiteral("/.lock")));
    return profiles.absoluteFilePath(own);
}

} // namespace LoProfile
