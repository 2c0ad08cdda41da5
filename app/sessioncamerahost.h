#pragma once

// The session's side of the two cameras: what the local camera (VideoDevice)
// and the network camera (COnvif) reach of the session and the meeting
// window. Safe from any thread where the interfaces say so; the window is
// reached only through posted events.

#include "camerahost.h"
#include "convif.h"

class Zembrica;

class SessionCameraHost : public CameraHost, public NetworkCameraHost
{
public:
    explicit SessionCameraHost(Zembrica &session);

    // ---- CameraHost ----
    CFFmpgLink &cameraChannel() override;
    std::atomic<int> &cameraFrameRate() override;
    int cameraBitrateLimitKbps() const override;
    std::int64_t cameraBytesThisSecond() const override;
    bool mjpegSetting() const override;
    void writeLog(const QString &line) override;
    void storeCameraSize(const QString &sizeText) override;

    // ---- NetworkCameraHost ----
    MediaSink &mediaSink() override;
    std::uint64_t localPreviewWindow() override;
    void showNotice(const QString &notice) override;
    void networkCameraOpened() override;
    void networkCameraEnded() override;
    void disableAutoStart() override;
    void restoreLocalCamera() override;

private:
    Zembrica &session_;
};
