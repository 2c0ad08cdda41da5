#pragma once

// What the meeting window shows and what the user has switched on, as the
// other threads need to know it. The session keeps it, so it outlives the
// window and every thread that reads it.
//
// Threads: the window writes it on the GUI thread (the dispatcher writes the
// speaking flag); the receive, capture and display threads read it. Every
// member is atomic: a reader sees the last value written.

#include <algorithm>
#include <atomic>
#include <cstdint>

struct MeetingState {
    static constexpr int kWallTileCount = 25;
    static constexpr int kScreenPipWindow = 27;
    static constexpr int kDocumentPipWindow = 28;
    static constexpr int kVideoWindowCount = 29;

    // ---- video wall ----
    // Tile count of the current layout; 100 while the chairman's
    // split-screen state applies.
    std::atomic<int> curVideoNum{9};
    std::atomic<bool> isFullVideo{false};
    std::atomic<bool> isFPScreen{false};
    std::atomic<int> currentTabIndex{0};
    // The number of wall tiles the current layout shows, safe to index with
    // (curVideoNum's 100 is not a tile count).
    int wallTilesShown() const { return std::clamp(curVideoNum.load(), 1, kWallTileCount); }

    // Native window ids of the video windows 0-28; 0 while there is no
    // meeting window.
    std::atomic<std::uint64_t> videoWinIds[kVideoWindowCount]{};
    // The video window of a native id, -1 when it is none of them.
    int windowIndexOf(std::uint64_t id) const
    {
        for (int index = 0; id && index < kVideoWindowCount; ++index) {
            if (videoWinIds[index].load() == id)
                return index;
        }
        return -1;
    }
    // The native id of a video window, 0 for no such window.
    std::uint64_t windowIdOf(int index) const
    {
        return index >= 0 && index < kVideoWindowCount ? videoWinIds[index].load() : 0;
    }

    // Sizes the shared screen and document pictures are scaled to (their
    // labels less 5 pixels each way); 0 leaves a picture at its size.
    std::atomic<int> screenPictureWidth{0};
    std::atomic<int> screenPictureHeight{0};
    std::atomic<int> documentPictureWidth{0};
    std::atomic<int> documentPictureHeight{0};

    // ---- own streams ----
    std::atomic<bool> isVideoOpen{false};
    std::atomic<bool> isAudioOpen{false};
    // Stop-sending flags of the system settings: 0 allowed, 1 forbidden.
    std::atomic<int> stopSendingMicrophone{0};
    std::atomic<int> stopSendingCamera{0};
    std::atomic<int> stopSendingScreen{0};
    std::atomic<int> stopSendingDocument{0};
    // The window has a movie player (movie stream requests need one).
    std::atomic<bool> hasMoviePlayer{false};

    // ---- speaking ----
    // Set by the dispatcher when the floor is granted.
    std::atomic<bool> isSpeaking{false};
    // What the own request to speak asked for (the speak-request dialog).
    std::atomic<bool> askCamera{false};
    std::atomic<bool> askScreen{false};
    std::atomic<bool> askDocument{false};

    // The window is gone: its native windows with it.
    void forgetWindows()
    {
        for (auto &id : videoWinIds)
            id = 0;
    }
};
