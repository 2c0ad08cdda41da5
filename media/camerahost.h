#pragma once

// What a camera needs of its owner, and all it may reach of it. The session
// implements it (SessionCameraHost in app/); tests and benchmarks bring
// their own.
//
// Threads: the camera's constructor and opening run on the GUI thread, its
// capture thread calls everything below but writeLog and storeCameraSize
// (GUI thread only) from its own thread, so the others must be safe from
// any thread and must never wait for the GUI thread.

#include <QString>

#include <atomic>
#include <cstdint>

class CFFmpgLink;

class CameraHost
{
public:
    virtual ~CameraHost() = default;

    // Channel 0: the encoder the camera opens and feeds, and the local
    // preview it draws into.
    virtual CFFmpgLink &cameraChannel() = 0;
    // The camera frame rate the capture thread paces itself by (frames a
    // second); the camera writes the rate it was asked for.
    virtual std::atomic<int> &cameraFrameRate() = 0;
    // The camera's bandwidth cap in kbit/s (0: none) and the camera bytes
    // sent in the current second (cleared once a second by the statistics).
    virtual int cameraBitrateLimitKbps() const = 0;
    virtual std::int64_t cameraBytesThisSecond() const = 0;
    // "isMJPEGVideo": capture MJPEG whatever the camera lists.
    virtual bool mjpegSetting() const = 0;

    // One line of the program log.
    virtual void writeLog(const QString &line) = 0;
    // Writes the picture size the camera settled on back as "fb" (one of the
    // offered sizes, or empty).
    virtual void storeCameraSize(const QString &sizeText) = 0;
};
