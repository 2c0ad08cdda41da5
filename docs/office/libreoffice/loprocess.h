#pragma once

// The one LibreOffice process behind the three document kinds: started on
// the first open with a private user profile and a pipe of this program's
// own, reached over that pipe, and told to end once the last of our frames
// has closed. Its windows are real X11 windows (VCL's X11 plug-in), made
// inside the document page.
//
// GUI thread. Starting and reaching the process, loading a document and
// closing one take a while: they run on a worker thread while the GUI
// thread keeps painting and answering timers (user input waits).

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

class QProcess;

class LoProcess : public QObject
{
    Q_OBJECT

public:
    static LoProcess &instance();

    // The user profile folder of the office (made when missing).
    void setProfileFolder(const QString &folder);
    QString profileFolder() const { return profileFolder_; }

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
    bool running() const;
    // The pipe the office listens on.
    QString pipeName() const { return pipeName_; }

    // Runs job on a worker thread; the GUI thread waits in an event loop
    // that leaves out user input. Called off the GUI thread it just runs.
    static void runWaiting(const std::function<void()> &job);

private:
    LoProcess();
    bool start();
    void forget();

    QString profileFolder_;
    QString pipeName_;
    QProcess *process_ = nullptr;
    std::atomic<bool> processEnded_{true};
    css::uno::Reference<css::uno::XComponentContext> context_;
    css::uno::Reference<css::frame::XDesktop2> desktop_;
    int frames_ = 0;
};
