/*
 * Pairs UDT::startup with UDT::cleanup through one flag; the mutex stays held during either call,
 * so a concurrent caller waits until it has finished.
 */
#include "udtlibrary.h"

#include <udt/udt.h>

#include <mutex>

namespace {
std::mutex mutex;
bool started = false;
} // namespace

void UdtLibrary::start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (started)
        return;
    UDT::startup();
    started = true;
}

void UdtLibrary::cleanup()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!started)
        return;
    UDT::cleanup();
    started = false;
}

bool UdtLibrary::isStarted()
{
    std::lock_guard<std::mutex> lock(mutex);
    return started;
}
