// Local recording of a codec channel: the H.264 packets the channel sends
// plus the room's audio as G.726 (8 kHz mono, 16 kbit/s), in the container
// the file name asks for (".wmv": ASF).
#include "videorecorder.h"

#include <cstdio>
#include <cstring>

namespace {
// The same 480 is the literal size of audioWork_ in the class. Turn16KTo8K and the copy in
// encode_audio both run for this many samples, so the two numbers have to change together.
constexpr int kG726FrameSamples = 480; // 60 ms at 8 kHz
constexpr AVRational kAudioSampleTime{1, 8000};
} // namespace

// Halves the rate by keeping the even-numbered samples: dst[0] = src[0], dst[1] = src[2], up to
// dst[479] = src[958]. No length is passed, so the caller must supply at least 959 source samples
// and room for 480 results.
void VideoRecorder::Turn16KTo8K(const std::int16_t *src, std::int16_t *dst)
{
    for (int i = 0; i < kG726FrameSamples; ++i)
        dst[i] = src[2 * i];
}

QString VideoRecorder::suggestedRecordName(Kind kind, const QString &roomName, const QDateTime &time)
{
    // The room name comes from the server: it must not lead the suggestion
    // into another folder.
    QString room = roomName;
    // A room named "../x" gives "./.._x" and the suffix: one file name, with no step up to a
    // parent folder.
    room.replace(QLatin1Char('/'), QLatin1Char('_'));
    room.remove(QChar(0));
    return QStringLiteral("./") + room
           + (kind == Kind::Camera ? QStringLiteral("(本地音视频录像)") : QStringLiteral("(屏幕音视频录像)"))
           + time.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".wmv");
}

VideoRecorder::~VideoRecorder()
{
    // CloseRecord takes recordMutex_ itself, and the mutex is not recursive, so this call has to
    // come before the lock below.
    CloseRecord();
    std::lock_guard<std::mutex> lock(recordMutex_);
    freeRecording();
    avcodec_free_context(&audioEncoder_);
    av_frame_free(&audioEncodeFrame_);
    av_packet_free(&audioPacket_);
}

int VideoRecorder::encode_init_audio()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    // A non-null audioEncoder_ also stands for a ready frame and packet, because each failure
    // below frees it again. The encoder then serves later recordings until the destructor.
    if (audioEncoder_)
        return 1;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726);
    if (!codec) {
        std::fprintf(stderr, "codec not found\n");
        return 0;
    }
    audioEncoder_ = avcodec_alloc_context3(codec);
    if (!audioEncoder_)
        return 0;
    // 16000 bit/s over 8000 samples/s is 2 bits a sample, so a 480-sample frame encodes to 120
    // bytes.
    audioEncoder_->bit_rate = 16000;
    audioEncoder_->sample_rate = 8000;
    audioEncoder_->sample_fmt = AV_SAMPLE_FMT_S16;
    audioEncoder_->time_base = kAudioSampleTime;
    av_channel_layout_default(&audioEncoder_->ch_layout, 1);
    if (avcodec_open2(audioEncoder_, codec, nullptr) < 0) {
        std::fprintf(stderr, "could not open codec\n");
        avcodec_free_context(&audioEncoder_);
        return 0;
    }
    // The encoder announces 4096-sample frames but encodes any count; the
    // recording feeds it one 60 ms mix frame at a time.
    audioEncoder_->frame_size = kG726FrameSamples;

    audioEncodeFrame_ = av_frame_alloc();
    audioPacket_ = av_packet_alloc();
    bool ok = audioEncodeFrame_ && audioPacket_;
    if (ok) {
        // av_frame_get_buffer works out the allocation from the sample count, format and channel
        // layout, so these are set first.
        audioEncodeFrame_->nb_samples = kG726FrameSamples;
        audioEncodeFrame_->format = AV_SAMPLE_FMT_S16;
        audioEncodeFrame_->sample_rate = 8000;
        ok = av_channel_layout_copy(&audioEncodeFrame_->ch_layout, &audioEncoder_->ch_layout) >= 0
             && av_frame_get_buffer(audioEncodeFrame_, 0) >= 0;
    }
    if (!ok) {
        avcodec_free_context(&audioEncoder_);
        av_frame_free(&audioEncodeFrame_);
        av_packet_free(&audioPacket_);
        return 0;
    }
    return 1;
}

// Called with recordMutex_ held, and harmless when nothing is open. It writes no trailer;
// CloseRecord does that beforehand. The streams belong to the context and go with it, so their
// pointers are only cleared.
void VideoRecorder::freeRecording()
{
    if (recordContext) {
        if (recordContext->pb && !(recordContext->oformat->flags & AVFMT_NOFILE))
            avio_closep(&recordContext->pb);
        avformat_free_context(recordContext);
    }
    recordContext = nullptr;
    audioStream = nullptr;
    videoStream = nullptr;
}

// Works in the order the muxer demands: format, context, streams, output file, header. A failure
// after the context exists frees it again, and the recording flag is set last, after the header is
// written. The encoder pointer is read throughout, so the caller keeps the encoder's lock for the
// whole call.
bool VideoRecorder::start(Kind kind, const QString &fileName, const AVCodecContext *encoder, std::int64_t nextPts,
                          QString *message)
{
    auto fail = [message](const QString &text) {
        if (message)
            *message = text;
        return false;
    };
    const QByteArray name = fileName.toUtf8();
    // An empty name fails without setting message, so the caller has no text to show for it.
    if (name.isEmpty())
        return false;
    // The limit counts UTF-8 bytes, not characters: with Chinese characters of three bytes each,
    // 341 (1023 bytes) pass and 342 (1026) do not.
    if (name.size() >= 1024)
        return fail(QStringLiteral("录像文件名太长，请选择较短的文件名"));
    // This locks recordMutex_ on its own, so it has to run before start takes the same lock.
    if (!encode_init_audio())
        return fail(QStringLiteral("无法打开录像的音频编码器，不能录像"));

    if (!encoder)
        return fail(QStringLiteral("还没有视频画面，请稍后再开始录像"));
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (recordContext) {
        freeRecording();
        videoFramesWritten = 0;
        audioSamplesWritten = 0;
        audioSampleCounter = 0;
    }

    const AVOutputFormat *format = av_guess_format(nullptr, name.constData(), nullptr);
    if (!format) {
        std::printf("Could not deduce output format from file extension: using MPEG.\n");
        format = av_guess_format("mpeg", nullptr, nullptr);
    }
    if (!format) {
        std::fprintf(stderr, "Could not find suitable output format\n");
        return fail(QStringLiteral("无法确定录像文件的格式"));
    }
    if (avformat_alloc_output_context2(&recordContext, format, nullptr, name.constData()) < 0 || !recordContext) {
        std::fprintf(stderr, "Memory error\n");
        recordContext = nullptr;
        return fail(QStringLiteral("内存不足，不能录像"));
    }

    bool ok = true;
    audioStream = avformat_new_stream(recordContext, nullptr);
    ok = audioStream && avcodec_parameters_from_context(audioStream->codecpar, audioEncoder_) >= 0;
    if (ok) {
        audioStream->time_base = audioEncoder_->time_base;
        // The container's default video codec is only tested for being there; the stream itself is
        // described by the channel's encoder. In a container without video, videoStream stays null
        // and writeVideoPacket turns every packet away.
        if (format->video_codec != AV_CODEC_ID_NONE) {
            videoStream = avformat_new_stream(recordContext, nullptr);
            ok = videoStream && avcodec_parameters_from_context(videoStream->codecpar, encoder) >= 0;
            if (ok) {
                videoStream->id = static_cast<int>(recordContext->nb_streams) - 1;
                videoStream->time_base = encoder->time_base;
            }
        }
    }
    if (!ok) {
        std::fprintf(stderr, "Could not alloc stream\n");
        freeRecording();
        return fail(QStringLiteral("无法建立录像的音视频流，不能录像"));
    }

    av_dump_format(recordContext, 0, name.constData(), 1);
    if (!(format->flags & AVFMT_NOFILE) && avio_open(&recordContext->pb, name.constData(), AVIO_FLAG_WRITE) < 0) {
        freeRecording();
        return fail(QStringLiteral("无法创建录像文件：") + fileName);
    }
    if (avformat_write_header(recordContext, nullptr) < 0) {
        freeRecording();
        return fail(QStringLiteral("无法写入录像文件：") + fileName);
    }
    // Times are rescaled into the stream time bases the muxer chose while
    // writing the header.
    videoTimeBase_ = encoder->time_base;
    recordPtsBase_ = nextPts;
    videoFramesWritten = 0;
    audioSamplesWritten = 0;
    audioSampleCounter = 0;
    (kind == Kind::Camera ? recordVideo : recordScreen) = true;
    return true;
}

// Advances the clock that RecordAudio measures the sound against. It counts pictures going into
// the encoder, so the clock moves on even if the packet is later refused by writeVideoPacket.
void VideoRecorder::frameEncoding()
{
    if (!isRecording())
        return;
    // The flag was read without the lock and the recording may have closed since, hence the second
    // look at recordContext.
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (recordContext)
        ++videoFramesWritten;
}

bool VideoRecorder::writeVideoPacket(const AVPacket *packet, bool screen)
{
    if (!isRecording())
        return false;
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recordContext || !videoStream || !packet || packet->size <= 0)
        return false;
    if (screen && packet->size > kMaxRecordedScreenPacket)
        return false;
    // Makes the first recorded picture time 0. With a base of 500, a packet of pts 499 gives -1
    // and is refused, 500 gives 0, and 525 gives 25, one second at 25 fps.
    const std::int64_t pts = packet->pts - recordPtsBase_;
    if (pts < 0)
        return false; // encoded before the recording started
    // The times are changed on a clone because the sender still owns the original. For a
    // reference-counted packet the clone shares the data instead of copying it.
    AVPacket *copy = av_packet_clone(packet);
    if (!copy)
        return false;
    copy->pts = pts;
    // Decoding and presentation times can be equal because VideoSender opens its encoder without
    // B-frames, so packets come out in picture order.
    copy->dts = pts;
    // One tick of videoTimeBase_, that is one picture. The rescale below converts it with the
    // times: from 1/25 to a stream base of 1/1000, it becomes 40.
    copy->duration = 1;
    av_packet_rescale_ts(copy, videoTimeBase_, videoStream->time_base);
    copy->stream_index = videoStream->index;
    const bool written = av_interleaved_write_frame(recordContext, copy) >= 0;
    av_packet_free(&copy);
    return written;
}

// Takes a mix frame only while the sound written so far is not ahead of the pictures. At 25 fps,
// the first is accepted at 0 against 0; the sound then stands at 60 ms, so the next waits for the
// second picture (80 ms). Samples past the first 960 are ignored.
void VideoRecorder::RecordAudio(const std::int16_t *frame, int samples)
{
    if (!frame || samples < 2 * kG726FrameSamples)
        return;
    if (!recordVideo && !recordScreen)
        return;
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recordContext || !audioStream || !audioEncoder_)
        return;
    // Audio never runs ahead of the video: without new pictures the mix
    // frames are dropped.
    if (av_compare_ts(videoFramesWritten, videoTimeBase_, audioSamplesWritten, kAudioSampleTime) < 0)
        return;
    Turn16KTo8K(frame, audioWork_);
    encode_audio(audioWork_);
}

// The encoder may still hold a reference to the previous frame's buffer, so the frame is made
// writable before new samples are copied in.
void VideoRecorder::encode_audio(const std::int16_t *samples)
{
    // Called with recordMutex_ held.
    if (av_frame_make_writable(audioEncodeFrame_) < 0)
        return;
    std::memcpy(audioEncodeFrame_->data[0], samples, kG726FrameSamples * sizeof(std::int16_t));
    audioEncodeFrame_->pts = av_rescale_q(audioSampleCounter, kAudioSampleTime, audioEncoder_->time_base);
    // Steps by the 480 set in encode_init_audio, so frames get times 0, 480, 960. The count moves
    // before the encoder is asked, so a refused frame leaves a gap in time instead of shifting
    // later sound.
    audioSampleCounter += audioEncoder_->frame_size;
    audioSamplesWritten = audioSampleCounter;
    if (avcodec_send_frame(audioEncoder_, audioEncodeFrame_) < 0)
        return;
    while (avcodec_receive_packet(audioEncoder_, audioPacket_) == 0) {
        av_packet_rescale_ts(audioPacket_, audioEncoder_->time_base, audioStream->time_base);
        audioPacket_->stream_index = audioStream->index;
        // A packet that cannot be written is skipped; the recording goes on.
        av_interleaved_write_frame(recordContext, audioPacket_);
        av_packet_unref(audioPacket_);
    }
}

void VideoRecorder::CloseRecord()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (!recordContext)
        return;
    // A trailer may only follow a header, and start sets a flag only after writing one. Writing
    // the trailer also flushes packets the muxer still holds for interleaving, so it must precede
    // freeRecording.
    if (recordScreen || recordVideo) {
        av_write_trailer(recordContext);
        recordScreen = false;
        recordVideo = false;
    }
    freeRecording();
}
