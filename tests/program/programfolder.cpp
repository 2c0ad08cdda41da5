/*
 * Lays out a folder holding the program and its ini files, then runs the program there as a child
 * process whose output is collected. Settings go straight to the files in that folder, so they can
 * be written before start(). The test process stays offscreen while start() gives the child the
 * xcb platform.
 */
#include "programfolder.h"

#include "config.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>

ProgramDisplay::ProgramDisplay() : server_({"1366x768x24"})
{
    // The server points the whole process at itself; only the programs the
    // test starts (and the tools that look at their windows) go there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool ProgramFolder::copyBuiltProgram(ProgramFolder &folder, const QString &program, const QString &libraryFolder)
{
    // QFile::copy refuses to overwrite, so a second call on the same folder returns false.
    return QFile::copy(program, folder.programPath())
           && QFile::link(libraryFolder, folder.path() + QStringLiteral("/lib"));
}

// temporary_ is declared before folder_, so its path already exists here.
ProgramFolder::ProgramFolder(const QString &folder) : folder_(folder.isEmpty() ? temporary_.path() : folder)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    setSetting(QStringLiteral("isMultiExe"), QStringLiteral("1"));
}

ProgramFolder::~ProgramFolder()
{
    // Runs before the members are destroyed, so the child is killed before temporary_ removes its
    // folder.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void ProgramFolder::setSetting(const QString &key, const QString &value)
{
    Config config(folder_ + QStringLiteral("/Config.ini"));
    config.Set(key, value);
}

void ProgramFolder::setServerAddress(const QString &address)
{
    QSettings addresses(folder_ + QStringLiteral("/ip.ini"), QSettings::IniFormat);
    // Stored as key ip in section [client]; the local QSettings writes it out when destroyed on
    // return.
    addresses.setValue(QStringLiteral("client/ip"), address);
}

const char *ProgramFolder::notStartedInThisBuild()
{
#if defined(__SANITIZE_THREAD__)
    return "ThreadSanitizer build: the whole program is run by the normal build's tests";
#else
    // Empty rather than null, so callers can test the first character.
    return "";
#endif
}

bool ProgramFolder::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces the inherited "offscreen", which would leave no X window to find.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(folder_);
    process_.start(programPath(), QStringList());
    return process_.waitForStarted(10000);
}

QString ProgramFolder::output()
{
    // readAll() drains the process, so earlier output is kept here for repeated calls.
    printed_ += process_.readAll();
    return QString::fromLocal8Bit(printed_);
}
