#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask the program to stop (SIGTERM from a logout, a
// `kill` or a service stop, SIGINT from a terminal, SIGHUP when the terminal
// goes) into a Qt signal on the GUI thread, where the orderly shutdown can
// run. The handler only writes the signal's number into a pipe (all a signal
// handler may safely do); the read end is watched by the event loop, so the
// stop is seen in nested loops (a modal box) too.
//
// One watcher per process, made on the GUI thread after the application
// object; while it lives it owns the three signals' handlers, and it puts
// the default ones back when it goes. Whatever thread the kernel picks to
// take a signal, stopRequested is emitted on the GUI thread.
class StopSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit StopSignalWatcher(QObject *parent = nullptr);
    ~StopSignalWatcher() override;
    StopSignalWatcher(const StopSignalWatcher &) = delete;
    StopSignalWatcher &operator=(const StopSignalWatcher &) = delete;

    // False when the pipe or a handler could not be set up (the reason went
    // to standard error); the signals then keep their default action.
    bool isWatching() const { return notifier_ != nullptr; }

signals:
    // Once per signal received; the number is SIGTERM, SIGINT or SIGHUP.
    void stopRequested(int signalNumber);

private:
    void readSignals();
    void restoreDefaults();

    int pipe_[2] = {-1, -1};
    QSocketNotifier *notifier_ = nullptr;
};
