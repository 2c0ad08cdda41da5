// The session's side of the media dialogs' interfaces: the only place where
// they reach the session's façade.
#include "audioinput.h"
#include "audiosettingdialog.h"
#include "ffmpeglink.h"
#include "sessionside.h"
#include "turnvideoform.h"
#include "videosettingdialog.h"

namespace {

class TurnVideoSide final : public SessionSide<TurnVideoSession>
{
public:
    using SessionSide::SessionSide;
    bool isHasNoVideo(const char *name) const override { return session_.isHasNoVideo(name); }
    void OpenTurnVideoPlayer(const char *name, int window, bool captionLine) override
    {
        session_.OpenTurnVideoPlayer(name, window, captionLine);
    }
    void unSelectPlayer(const char *name, int kind) override { session_.unSelectPlayer(name, kind); }
};

class CameraSettingSide final : public SessionSide<CameraSettingSession>
{
public:
    using SessionSide::SessionSide;
    bool isMirrorVideo() const override { return session_.videoLink->isMirrorVideo != 0; }
    // The outgoing filter graph is built anew, mirrored or not, at the next frame.
    void setMirrorVideo(bool mirror) override { session_.videoLink->isMirrorVideo = mirror ? 1 : 0; }
    bool isMjpeg() const override { return session_.mjpegSetting != 0; }
    void setMjpeg(bool mjpeg) override { session_.mjpegSetting = mjpeg ? 1 : 0; }
    void setCameraBitrateLimitKbps(int kbps) override { session_.cameraBitrateLimitKbps = kbps; }
    int openCamera(int cameraIndex, int width, int height, int fps, int quality) override
    {
        return session_.openCamera(cameraIndex, width, height, fps, quality);
    }
    void announceOwnStream(int kind) override { session_.announceOwnStream(kind); }
};

class AudioSettingSide final : public AudioSettingSession
{
public:
    explicit AudioSettingSide(Zembrica &session)
        : session_(session)
    {
    }
    AudioDevices &audioDevices() override { return session_.audioDevices(); }
    void setAutoGain(bool on) override
    {
        if (session_.videoLink)
            session_.videoLink->SetAGC(on);
    }
    void setEchoCancelling(bool on) override { session_.echoCancellers.isAEC = on ? 1 : 0; }
    void setMicrophoneMonitor(bool on) override
    {
        if (session_.microphoneInput && session_.microphoneInput->audioInfo())
            session_.microphoneInput->audioInfo()->monitor = on;
    }
    std::optional<int> microphoneLevel() const override
    {
        if (session_.microphoneInput && session_.microphoneInput->audioInfo())
            return session_.microphoneInput->audioInfo()->level.load();
        return std::nullopt;
    }

private:
    Zembrica &session_;
};

} // namespace

std::shared_ptr<TurnVideoSession> TurnVideoSession::of(Zembrica &session)
{
    return std::make_shared<TurnVideoSide>(session);
}

std::shared_ptr<CameraSettingSession> CameraSettingSession::of(Zembrica &session)
{
    return std::make_shared<CameraSettingSide>(session);
}

std::shared_ptr<AudioSettingSession> AudioSettingSession::of(Zembrica &session)
{
    return std::make_shared<AudioSettingSide>(session);
}
