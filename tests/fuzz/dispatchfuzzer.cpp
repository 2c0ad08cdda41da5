// libFuzzer entry: arbitrary received byte streams through the frame
// reader and the dispatcher (see dispatchharness.h).
#include "dispatchharness.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    dispatchfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    dispatchfuzz::runInput(data, size);
    return 0;
}
