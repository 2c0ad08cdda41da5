// The codec channel: the roles wired together (see ffmpeglink.h). Opus, the
// microphone sender, lives in ffmpeglink_audio.cpp.
#include "ffmpeglink.h"

#include <chrono>

// A null sink is replaced by the shared NullMediaSink, so the roles always have a sink to refer
// to. sender_ is given recorder_, which must therefore stay declared before it.
CFFmpgLink::CFFmpgLink(MediaSink *sink)
    : sink_(sink ? *sink : NullMediaSink::instance())
    , sender_(sink_, recorder_)
    , audioSender_(sink_)
    , presenter_(sink_)
{
}

CFFmpgLink::~CFFmpgLink()
{
    // Ends the display thread while the members it uses still exist, even when the owner never
    // called Close().
    Close();
}

// ---------------------------------------------------------------------------
// Sending

int CFFmpgLink::encode_init(int width, int height, int fps, int quality)
{
    return sender_.open(width, height, fps, quality);
}

int CFFmpgLink::encode_video_v4l2(const std::uint8_t *yuv)
{
    if (!sendVideo)
        return 0;
    // The callback applies mirror and banner to the camera picture; the two share calls below pass
    // none.
    return sender_.sendCamera(yuv, [this](AVCodecContext *encoder, AVFrame *picture) {
        VideoEncodeFilter(encoder, picture);
    });
}

int CFFmpgLink::encode_screen(const std::uint8_t *bgra)
{
    if (!sendScreen)
        return 0;
    return sender_.sendShare(bgra, VideoSender::Stream::Screen);
}

int CFFmpgLink::encode_file(const std::uint8_t *bgra)
{
    if (!sendDocument)
        return 0;
    return sender_.sendShare(bgra, VideoSender::Stream::Document);
}

// ---------------------------------------------------------------------------
// Receiving and showing

void CFFmpgLink::CreateDisplayThread()
{
    startDisplayThread(DisplayKind::Camera);
}

void CFFmpgLink::CreateScreenDisplayThread()
{
    startDisplayThread(DisplayKind::Screen);
}

void CFFmpgLink::CreateFileDisplayThread()
{
    startDisplayThread(DisplayKind::Document);
}

void CFFmpgLink::startDisplayThread(DisplayKind kind)
{
    // A second call changes nothing: the running thread keeps its first kind, limit and callbacks.
    if (receiver_.started())
        return;
    // Set before start(), because displayKind_ is a plain member that the display thread reads in
    // showItem().
    displayKind_ = kind;
    const auto idle = kind == DisplayKind::Camera ? std::chrono::milliseconds(1) : std::chrono::milliseconds(5);
    receiver_.setPictureLimit(kind == DisplayKind::Camera ? VideoReceiver::kCameraLimit : VideoReceiver::kShareLimit);
    // SDL objects belong to the thread that made them: they go with it. A
    // stream that ended (the tile unbound, or the sender stopped) leaves
    // no pictures behind in the channel, nor its window's image.
    receiver_.start(
        idle, [this](const CVideoData &item) { showItem(item); }, [this] { presenter_.destroyDrawing(); },
        [this] {
            presenter_.destroyDrawing();
            presenter_.releasePictures();
            filters_.release();
            presenter_.streamEnded();
        });
}

void CFFmpgLink::showItem(const CVideoData &item)
{
    switch (displayKind_) {
    case DisplayKind::Camera:
        receiver_.decodeCamera(item, [this](AVCodecContext *decoder, AVFrame *picture) { showDecoded(decoder, picture); });
        break;
    case DisplayKind::Screen:
    case DisplayKind::Document: {
        const ShareKind kind = displayKind_ == DisplayKind::Screen ? ShareKind::Screen : ShareKind::Document;
        if (!showEnabled) {
            // Nothing is decoded while the user does not watch.
            presenter_.shareNotWatched();
            break;
        }
        // item is captured by reference, so this callback may only be used until decodeShare()
        // returns.
        receiver_.decodeShare(item, [this, kind, &item](AVCodecContext *, AVFrame *picture) {
            presenter_.showShare(kind, picture, item.codec);
        });
        break;
    }
    case DisplayKind::None:
        break;
    }
}

void CFFmpgLink::showDecoded(AVCodecContext *decoder, AVFrame *picture)
{
    // A picture nobody will see is decoded (the next ones depend on it) but
    // neither filtered, converted nor drawn.
    const bool seen = drawEnabled && presenter_.windowSeen();
    if (seen)
        VideoFilter(decoder, picture);
    // Called for unseen pictures too, with seen false, so the presenter hears of every decoded
    // picture.
    presenter_.showCamera(picture, seen);
}

int CFFmpgLink::decode_video(const char *data, int size, int codec, bool key)
{
    // Refused while a display thread runs, since two threads would then drive the same receiver's
    // decoder.
    if (!data || size <= 0 || receiver_.started())
        return 0;
    CVideoData item;
    if (!item.fill(nullptr, 0, data, size))
        return 0;
    item.codec = codec;
    item.key = key;
    int shown = 0;
    // One packet may yield no picture or several. The count covers decoded pictures, drawn or not:
    // two pictures decoded with drawEnabled off still return 2.
    receiver_.decodeCamera(item, [this, &shown](AVCodecContext *decoder, AVFrame *picture) {
        showDecoded(decoder, picture);
        ++shown;
    });
    return shown;
}

void CFFmpgLink::Close()
{
    // The thread must end first: it decodes through the receiver and draws and filters through the
    // roles released below. The recording is closed last, after the sender, and that also lets go
    // of the gates held for it.
    receiver_.stop();
    sender_.close();
    receiver_.closeDecoders();
    presenter_.destroyDrawing();
    presenter_.releasePictures();
    filters_.release();
    ReleaseOpusAudio();
    CloseRecord();
}

// ---------------------------------------------------------------------------
// Filters

void CFFmpgLink::SetBanner(bool show, int boxVisible, int boxSite, int textSite, int boxColor, int textColor,
                           const QString &text)
{
    BannerSettings banner;
    banner.show = show;
    banner.boxVisible = boxVisible;
    banner.boxSite = boxSite;
    banner.textSite = textSite;
    banner.boxColor = boxColor;
    banner.textColor = textColor;
    banner.text = text;
    // Stored before the switch is set, so a thread that sees textLineOn turn true finds the new
    // text and colours already there.
    filters_.setBanner(banner);
    textLineOn = show;
}

int CFFmpgLink::VideoFilter(AVCodecContext *context, AVFrame *frame)
{
    if (!textLineOn)
        return 0;
    filters_.nameOverlay(context, frame);
    return 1;
}

int CFFmpgLink::VideoEncodeFilter(AVCodecContext *context, AVFrame *frame)
{
    // Each switch is read once, so the test and the filter call agree even if another thread
    // changes one in between. With the banner off and isMirrorVideo 1, outgoing() gets false and
    // true, and the result is 1.
    const bool banner = textLineOn;
    const bool mirror = isMirrorVideo != 0;
    if (!banner && !mirror)
        return 0;
    filters_.outgoing(context, frame, banner, mirror);
    return 1;
}

// ---------------------------------------------------------------------------
// Recording

bool CFFmpgLink::startRecording(RecordKind kind, const QString &fileName, QString *message)
{
    // Stays false if withEncoder() does not run the callback. The encoder and nextPts arrive
    // together, so the recorder gets a matching pair.
    bool started = false;
    sender_.withEncoder([&](const AVCodecContext *encoder, std::int64_t nextPts) {
        started = recorder_.start(kind, fileName, encoder, nextPts, message);
    });
    return started;
}

bool CFFmpgLink::recordWithGate(RecordKind kind, SendGate &gate, const QString &roomName,
                                const std::function<QString(const QString &)> &askFileName, QString *message)
{
    // The stream runs (and is sent) while it records; a cancelled or failed
    // start puts the gate back as it was.
    gate.holdForRecording();
    const QString suggested = VideoRecorder::suggestedRecordName(kind, roomName, QDateTime::currentDateTime());
    const QString fileName = askFileName ? askFileName(suggested) : QString();
    // An empty name, from a cancelled choice or a missing askFileName, skips startRecording() and
    // leaves message untouched.
    if (fileName.isEmpty() || !startRecording(kind, fileName, message)) {
        gate.releaseRecording();
        return false;
    }
    return true;
}

void CFFmpgLink::CloseRecord()
{
    // The recorder closes before the gates are let go, so the held stream is not cut off while it
    // still records. Both gates are released whichever kind ran; sendDocument is a plain switch
    // without such a hold.
    recorder_.CloseRecord();
    // A stream opened for the recording alone stops going to the room.
    sendVideo.releaseRecording();
    sendScreen.releaseRecording();
}

bool CFFmpgLink::RecordLocalVideo(const QString &roomName, const std::function<QString(const QString &)> &askFileName,
                                  QString *message)
{
    return recordWithGate(RecordKind::Camera, sendVideo, roomName, askFileName, message);
}

bool CFFmpgLink::RecordLocalScreen(const QString &roomName,
                                   const std::function<QString(const QString &)> &askFileName, QString *message)
{
    return recordWithGate(RecordKind::Screen, sendScreen, roomName, askFileName, message);
}
