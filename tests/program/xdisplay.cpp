/*
 * Drives the xdotool program as a child process and reads windows and results from its output and
 * exit state.
 */
#include "xdisplay.h"

#include "waitfor.h"

#include <QProcess>
#include <QRegularExpression>

namespace XDisplay {

namespace {

QString run(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // A tool that cannot start, hangs for 5 s or crashes gives the same empty text as a search
    // without a match, so waitForWindow just asks again.
    if (!xdotool.waitForFinished(5000) || xdotool.exitStatus() != QProcess::NormalExit)
        return QString();
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

} // namespace

QString waitForWindow(qint64 processId, const QString &titlePart, std::chrono::milliseconds timeout)
{
    QString window;
    waitFor(
        [&] {
            // The name is a regular expression to xdotool: the title is looked for as it is.
            const QString found = run({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                                       QString::number(processId), QStringLiteral("--name"),
                                       QRegularExpression::escape(titlePart)});
            // The search prints one window id per line; only the first is kept, so "123\n456\n"
            // gives "123".
            window = found.section(QLatin1Char('\n'), 0, 0).trimmed();
            return !window.isEmpty();
        },
        timeout);
    return window;
}

bool pressKey(const QString &window, const QString &key)
{
    QProcess xdotool;
    // Both actions go in one xdotool call: --sync waits for the focus to change before the key is
    // sent.
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"), key});
    return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

} // namespace XDisplay
