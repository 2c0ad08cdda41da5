#include "sessioncamerahost.h"

#include "camerasettings.h"
#include "config.h"
#include "ffmpeglink.h"
#include "zembrica.h"
#include "customevents.h"

SessionCameraHost::SessionCameraHost(Zembrica &session)
    : session_(session)
{
}

CFFmpgLink &SessionCameraHost::cameraChannel()
{
    return session_.mediaChannels().videoLink();
}

std::atomic<int> &SessionCameraHost::cameraFrameRate()
{
    return session_.streamSettings().cameraFrameRate;
}

int SessionCameraHost::cameraBitrateLimitKbps() const
{
    return session_.streamSettings().cameraBitrateLimitKbps;
}

std::int64_t SessionCameraHost::cameraBytesThisSecond() const
{
    return session_.statistics().transfer.videoSendBytes;
}

bool SessionCameraHost::mjpegSetting() const
{
    return session_.streamSettings().mjpegSetting != 0;
}

void SessionCameraHost::writeLog(const QString &line)
{
    Zembrica::WriteLogFile(line);
}

void SessionCameraHost::storeCameraSize(const QString &sizeText)
{
    Config config;
    config.set(ConfigKeys::fb, sizeText);
}

MediaSink &SessionCameraHost::mediaSink()
{
    return *session_.mediaSink();
}

std::uint64_t SessionCameraHost::localPreviewWindow()
{
    return session_.cameras().localPreviewWindowId();
}

void SessionCameraHost::showNotice(const QString &notice)
{
    session_.ShowMessage(notice);
}

void SessionCameraHost::networkCameraOpened()
{
    // Stopped here, before the reader starts: two type-12 sequences must
    // never reach the room at once. The window's part follows on 1114.
    session_.cameras().stopCameraCapture();
    session_.postToMainWindow(ZEvent::NetworkCameraOpened);
}

void SessionCameraHost::networkCameraEnded()
{
    session_.postToMainWindow(ZEvent::NetworkCameraStatus);
}

void SessionCameraHost::disableAutoStart()
{
    Config config;
    config.set(ConfigKeys::onvifRun, 0);
}

void SessionCameraHost::restoreLocalCamera()
{
    session_.mediaChannels().videoLink().SetWindowID(session_.cameras().localPreviewWindowId());
    Config config;
    const QSize size = CameraSettings::pictureSize(config.get(ConfigKeys::fb));
    // An unset "quality" reopens at level 1 here, not at its default's
    // level (4) as the other openers do.
    constexpr int kUnsetQualityLevel = 1;
    const QString quality = config.get(ConfigKeys::quality, QString());
    const int opened = session_.cameras().openCamera(config.get(ConfigKeys::videoID), size.width(), size.height(),
                                                     config.get(ConfigKeys::fs),
                                                     CameraSettings::qualityLevel(quality, kUnsetQualityLevel));
    // What the room is told of the own camera next (event 1113) follows it.
    if (opened == 1)
        session_.meeting().isVideoOpen = true;
}
