#pragma once

// A program run as a user runs it, from a folder of its own: the program's
// settings ("Config.ini", "ip.ini", "login.ini") live beside it, so a test
// never shares them with the build folder or another test. The program runs
// on the test's own X server (the xcb platform: real windows a user would
// see), which a test program starts before anything else:
//
//   const ProgramDisplay display;   // at namespace scope

#include "privatexserver.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// A 1366x768 X server for the programs a test starts; the test's own widgets
// stay on Qt's offscreen platform.
class ProgramDisplay
{
public:
    ProgramDisplay();
    bool running() const { return server_.running(); }

private:
    PrivateXServer server_;
};

class ProgramFolder
{
public:
    // A temporary copy of the built program, with the build's "lib" folder
    // (the speech library and its runtime) beside it.
    static bool copyBuiltProgram(ProgramFolder &folder, const QString &program, const QString &libraryFolder);

    // The program already laid out in `folder` (an installed tree); empty:
    // a temporary folder, for copyBuiltProgram.
    explicit ProgramFolder(const QString &folder = QString());
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    QString path() const { return folder_; }
    QString programPath() const { return folder_ + QStringLiteral("/zembrica"); }

    // "Config.ini" key; the single-instance check is off by default so that
    // a neighbouring test's listener on its port does not end the program.
    void setSetting(const QString &key, const QString &value);
    // The server address offered first in the login dialog.
    void setServerAddress(const QString &address);

    // Why a whole program is not started in this build (empty: it is).
    // Under ThreadSanitizer the program's Qt D-Bus thread (accessibility, the
    // keyring) hands events over inside Qt's own locks, which the sanitizer
    // cannot see, and the slowed program cannot keep the time limits; there
    // our threads are checked in-process instead.
    static const char *notStartedInThisBuild();

    bool start();
    QProcess &process() { return process_; }
    // What the program printed so far, for a failing test's message.
    QString output();

private:
    QTemporaryDir temporary_;
    QString folder_;
    QProcess process_;
    QByteArray printed_;
};
