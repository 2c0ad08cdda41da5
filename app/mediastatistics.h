#pragma once

// Counts of what the media streams moved and lost: the status bar's
// transfer rates and frame counts, and the lost-packet dialog's statistics.
//
// Threads: added to by whichever thread moves or loses the data (the
// receive thread, the mixing thread, the codec channels' and the camera's
// threads, the sender); read, and the transfer and status counts taken and
// zeroed once a second, by the GUI thread. Every member is atomic.

#include <atomic>
#include <cstdint>

struct MediaStatistics {
    // Bytes sent and received per stream.
    struct TransferCounters {
        std::atomic<std::int64_t> videoSendBytes{0};
        std::atomic<std::int64_t> videoReceiveBytes{0};
        std::atomic<std::int64_t> audioSendBytes{0};
        std::atomic<std::int64_t> audioReceiveBytes{0};
        std::atomic<std::int64_t> screenSendBytes{0};
        std::atomic<std::int64_t> screenReceiveBytes{0};
    };
    TransferCounters transfer;

    // Receive statistics.
    std::atomic<std::int64_t> receivedVideoFrames{0};
    std::atomic<std::int64_t> lostInTransmission{0};
    std::atomic<std::int64_t> lostInProcessing{0};
    std::atomic<std::int64_t> audioPeriods{0};
    std::atomic<std::int64_t> audioPlaybackFailures{0};
    // The status bar's frame counts since it last took them.
    std::atomic<std::int64_t> statusReceivedFrames{0};
    std::atomic<std::int64_t> statusLostFrames{0};
    // Own pictures the stalled network could not take (also counted in the
    // status bar's lost frames; never in the receive statistics above).
    std::atomic<std::int64_t> sentVideoDropped{0};
};
