#pragma once

// What the own streams send and receive with: the user's settings for
// sound, screen and camera.
//
// Threads: the GUI thread writes them (the meeting window from the settings
// file at start, the settings dialogs, the sound buttons); the receive,
// mixing, capture and encoder threads read them. Every member is atomic: a
// reader sees the last value written.

#include <atomic>

struct StreamSettings {
    // The microphone's sound goes out (1) or not; others' sound is played.
    std::atomic<int> sendAudio{1};
    std::atomic<int> receiveAudio{1};
    // Screen share: frames a second and quality step.
    std::atomic<int> screenFrameRate{5};
    std::atomic<int> screenQuality{2};
    // Local camera: frames a second, bitrate limit (0 none) and whether it
    // captures MJPEG.
    std::atomic<int> cameraFrameRate{10};
    std::atomic<int> cameraBitrateLimitKbps{0};
    std::atomic<int> mjpegSetting{0};
    // The input method the user chose: the dialogs open window-modal (1)
    // or application-modal (0) (GUI thread only).
    std::atomic<int> isInput{0};
};
