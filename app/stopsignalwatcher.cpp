/*
 * Carries stop signals from an asynchronous handler to the Qt event loop through a pipe. The
 * handler writes one byte per signal, the notifier wakes on the read end, and readSignals emits
 * stopRequested for each byte. The handler can reach the pipe only through a file-level variable,
 * which is why one watcher at a time can work.
 */
#include "stopsignalwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, set before the handlers are installed and cleared
// after they are removed.
volatile sig_atomic_t signalPipeWriteEnd = -1;

void writeSignalNumber(int signalNumber)
{
    // The handler may interrupt code between a failed call and its look at errno, so write must
    // not leave its own value there.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a stop request: losing this one is harmless.
    [[maybe_unused]] const ssize_t written = ::write(signalPipeWriteEnd, &number, 1);
    errno = savedErrno;
}

} // namespace

StopSignalWatcher::StopSignalWatcher(QObject *parent) : QObject(parent)
{
    // Non-blocking on both ends: the handler never hangs on a full pipe, and the loop in
    // readSignals ends once the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "stop signals: no pipe: %s\n", std::strerror(errno));
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    signalPipeWriteEnd = pipe_[1];

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts in other threads go on as if nothing came.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kWatchedSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            std::fprintf(stderr, "stop signals: no handler for %d: %s\n", signalNumber, std::strerror(errno));
            restoreDefaults();
            return;
        }
    }

    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignalWatcher::readSignals);
}

StopSignalWatcher::~StopSignalWatcher()
{
    restoreDefaults();
}

void StopSignalWatcher::readSignals()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(pipe_[0], numbers, sizeof(numbers))) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit stopRequested(numbers[i]);
    }
}

// Also serves a constructor that failed halfway. The notifier goes before its descriptor is
// closed, and the default actions return before the write end is cleared. Ends already at -1 are
// skipped.
void StopSignalWatcher::restoreDefaults()
{
    delete notifier_;
    notifier_ = nullptr;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kWatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    signalPipeWriteEnd = -1;
    for (int &end : pipe_) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
