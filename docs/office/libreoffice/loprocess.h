#pragma once

// The one LibreOffice process behind the three document kinds: started on
// the first open with a user profile and a pipe of this copy of the
// program's own (LoProfile), reached over that pipe, and told to end once
// the last of our frames has closed. Its windows are real X11 windows (VCL's X11 plug-in), made
// inside the document page.
//
// GUI thread. Starting and reaching the process, loading a document and
// closing one take a while: they run on a worker thread while the GUI
// thread keeps painting and answering timers (user input waits).

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

class QProcess;

class LoProcess : public QObject
{
    Q_OBJECT

public:
    static LoProcess &instance();

    // The folder of the user's office profiles: each copy of the program
    // has its own profile in it.
    void setProfilesFolder(const QString &folder);

    // The office's context, the office started and reached when needed;
    // null when it cannot be started or reached.
    css::uno::Reference<css::uno::XComponentContext> context();
    css::uno::Reference<css::frame::XDesktop2> desktop();

    // Our frames: when the last one has closed, the office is told to end.
    void frameOpened();
    void frameClosed();
    // Ends the office (its own quit, then a kill when it does not end in
    // time) and waits for it.
    void shutdown();
    // Asks about every changed document (the office's own question) and,
    // when the user lets them all go, ends the office; false when he keeps
    // one (then everything stays open).
    bool closeDocuments();
    // Ends the office within limit, asking nobody: every changed document
    // is first stored as a copy in keptFolder (the log names it), then the
    // office quits, and past the limit it is killed.
    void endUnattended(const QString &keptFolder, std::chrono::milliseconds limit);
    bool running() const;

    // Runs job on a worker thread; the GUI thread waits in an event loop
    // that leaves out user input. Called off the GUI thread it just runs.
    static void runWaiting(const std::function<void()> &job);
    // The same, waiting at most limit; false when the job still runs then
    // (it is left to end by itself, so it must own what it uses).
    static bool runWaitingAtMost(std::function<void()> job, std::chrono::milliseconds limit);

private:
    LoProcess();
    bool start();
    void forget();
    void end(const QString &keptFolder, std::chrono::milliseconds limit);

    QString profilesFolder_;
    QString profileFolder_; // this copy's, once claimed
    QString pipeName_;
    QProcess *process_ = nullptr;
    std::atomic<bool> processEnded_{true};
    css::uno::Reference<css::uno::XComponentContext> context_;
    css::uno::Reference<css::frame::XDesktop2> desktop_;
    int frames_ = 0;
};
