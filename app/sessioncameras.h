#pragma once

// The session's two cameras: the local one (VideoDevice, V4L2 or MIPI, at
// most one) it makes and releases, and the network camera (COnvif, one for
// the session) that takes the local camera's place while open; and where
// their preview draws (the meeting window's local video label).
//
// Threads: opened, stopped and released on the GUI thread (the shutdown's
// capture step among them); each camera's own thread feeds channel 0
// through the host. The preview window is an atomic, read by the cameras'
// threads.

#include "convif.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CameraHost;
class VideoDevice;

class SessionCameras
{
public:
    SessionCameras(CameraHost &host, NetworkCameraHost &networkHost);
    ~SessionCameras();
    SessionCameras(const SessionCameras &) = delete;
    SessionCameras &operator=(const SessionCameras &) = delete;

    // Releases the local camera and opens a new one with these settings:
    // 1 when it captures, 0 when not. While the network camera is open it
    // takes the local camera's place: nothing is opened and -1 comes back
    // (the local camera returns from the settings when it closes).
    int openCamera(int cameraIndex, int width, int height, int fps, int quality);
    // Releases the local camera (capture thread stopped and joined, buffers
    // unmapped, node closed) and forgets it; nothing when there is none.
    void closeLocalCamera();
    // Ends the local camera's capture; the device stays open (event 1114).
    void stopCameraCapture();
    // Both cameras stopped: at shutdown, before the channel they feed closes.
    void closeCameras();
    // The local camera, null when none is open (GUI thread; for tests).
    VideoDevice *localCamera() const { return local_.get(); }
    COnvif &networkCamera() { return network_; }
    bool networkCameraOpen() const { return network_.isOpen(); }

    // The native window where channel 0 and the network camera's preview
    // draw; 0 without a meeting window.
    std::uint64_t localPreviewWindowId() const { return previewWindow_; }
    void setLocalPreviewWindowId(std::uint64_t window) { previewWindow_ = window; }

private:
    CameraHost &host_;
    std::unique_ptr<VideoDevice> local_;
    std::atomic<std::uint64_t> previewWindow_{0};
    // Its reader is joined before the host goes (the host outlives this).
    COnvif network_;
};
