// The session's side of the media dialogs' interfaces: the only place where
// they reach the session's façade.
#include "ffmpeglink.h"
#include "sessionside.h"
#include "turnvideoform.h"
#include "videosettingdialog.h"

namespace {

// Carries the rotation dialogs' calls over to the session unchanged; names stay the GBK bytes the
// caller passes. The inherited constructor takes the session, and session_ comes from SessionSide.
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

// Gives the camera settings dialog one interface to values kept in different places: the mirror
// flag in the video link, the MJPEG flag and bitrate limit in the stream settings. These setters
// change the running session; storing the choice in the configuration is left to the dialog.
class CameraSettingSide final : public SessionSide<CameraSettingSession>
{
public:
    using SessionSide::SessionSide;
    // The flag is a number in the session: non-zero reads as true, and the setter writes 1 or 0.
    bool isMirrorVideo() const override { return session_.mediaChannels().videoLink().isMirrorVideo != 0; }
    // The outgoing filter graph is built anew, mirrored or not, at the next frame.
    void setMirrorVideo(bool mirror) override { session_.mediaChannels().videoLink().isMirrorVideo = mirror ? 1 : 0; }
    bool isMjpeg() const override { return session_.streamSettings().mjpegSetting != 0; }
    void setMjpeg(bool mjpeg) override { session_.streamSettings().mjpegSetting = mjpeg ? 1 : 0; }
    void setCameraBitrateLimitKbps(int kbps) override { session_.streamSettings().cameraBitrateLimitKbps = kbps; }
    int openCamera(int cameraIndex, int width, int height, int fps, int quality) override
    {
        // The answer goes back unchanged, because the dialog tells a negative one from 1 (camera
        // running) and other values.
        return session_.cameras().openCamera(cameraIndex, width, height, fps, quality);
    }
    void announceOwnStream(int kind) override { session_.announceOwnStream(kind); }
};

} // namespace

// Callers get the interface alone, so the adapter class can stay private to this file.
std::shared_ptr<TurnVideoSession> TurnVideoSession::of(Zembrica &session)
{
    return std::make_shared<TurnVideoSide>(session);
}

std::shared_ptr<CameraSettingSession> CameraSettingSession::of(Zembrica &session)
{
    return std::make_shared<CameraSettingSide>(session);
}
