#pragma once

// Feeds one byte stream through the frame reader and the dispatcher with the
// session in a test state: a stand-in main window whose 29 video windows
// already have (idle) decoders, every dialog receiver registered, a running
// download, and the frames the client sends counted instead of sent.
//
// Input: byte 0 chooses the state (bit 0 chairman, bit 1 chairman-control
// mode, bit 2 no main window); the rest is the received stream.

#include <cstddef>
#include <cstdint>

namespace dispatchfuzz {

// Once per process, before the first input (needs a QCoreApplication).
void initialise();
void runInput(const std::uint8_t *data, std::size_t size);

} // namespace dispatchfuzz
