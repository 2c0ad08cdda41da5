#include "decoder.h"

#include "threadhandoff.h"

#include <QByteArrayList>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <SDL.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr std::int64_t kMaxBitRate = 3999999;
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;
constexpr int kMaxQueuedVideoPackets = 512;
constexpr int kMaxPacingSleepMs = 5;
const char kLocalProtocols[] = "file";
const char kNetworkProtocols[] = "rtsp,rtp,tcp,udp,tls,http,https";

// Every demuxer but those that open further files named inside the one
// given (concat lists, HLS and DASH playlists, IMF compositions): a local
// movie is read from its own file only.
const QByteArray &singleFileFormats()
{
    static const QByteArray list = [] {
        static const QByteArrayList openOthers = {"concat", "hls", "dash", "imf"};
        QByteArrayList names;
        void *state = nullptr;
        while (const AVInputFormat *format = av_demuxer_iterate(&state)) {
            const QByteArrayList aliases = QByteArray(format->name).split(',');
            const bool opensOthers = std::any_of(aliases.begin(), aliases.end(),
                                                 [](const QByteArray &alias) { return openOthers.contains(alias); });
            if (!opensOthers)
                names << format->name;
        }
        return names.join(',');
    }();
    return list;
}
} // namespace

Decoder::Decoder(MovieSink &sink, QObject *parent)
    : QThread(parent)
    , CSendMovieData(sink)
    , audioDecoder(new AudioDecoder(this))
{
    qRegisterMetaType<Decoder::PlayState>("Decoder::PlayState");
    connect(audioDecoder, &AudioDecoder::playFinished, this, &Decoder::audioFinished);
    // The reader marks the end of the file for the audio at once, on its own thread.
    connect(this, &Decoder::readFinished, audioDecoder, &AudioDecoder::readFileFinished, Qt::DirectConnection);
}

Decoder::~Decoder()
{
    stopRunning();
    display_.clear();
    sws_freeContext(scaler);
    av_frame_free(&picture);
}

// ---------------------------------------------------------------------------
// Plain operations

int Decoder::getVolume() const
{
    return audioDecoder->getVolume();
}

void Decoder::setVolume(int volume)
{
    audioDecoder->setVolume(volume);
}

double Decoder::getCurrentTime() const
{
    return audioDecoder->hasStream() ? audioDecoder->getAudioClock() : 0.0;
}

QImage Decoder::currentPicture() const
{
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (!picture || scalerWidth <= 0 || scalerHeight <= 0)
        return QImage();
    QImage converted(scalerWidth, scalerHeight, QImage::Format_RGB888);
    SwsContext *toRgb = sws_getContext(scalerWidth, scalerHeight, AV_PIX_FMT_YUV420P, scalerWidth, scalerHeight,
                                       AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!toRgb)
        return QImage();
    std::uint8_t *target[4] = {converted.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(converted.bytesPerLine()), 0, 0, 0};
    sws_scale(toRgb, picture->data, picture->linesize, 0, scalerHeight, target, targetStride);
    sws_freeContext(toRgb);
    return converted;
}

void Decoder::seekProgress(qint64 pos)
{
    if (isSeek)
        return;
    seekPos = pos;
    // Until the reader has made it, the end of what was read is not the
    // movie's end.
    audioDecoder->setSeekPending(true);
    isSeek = true;
}

int Decoder::isRealtime(AVFormatContext *formatContext)
{
    if (!formatContext || !formatContext->iformat)
        return 0;
    const QByteArray name(formatContext->iformat->name);
    if (name == "rtp" || name == "rtsp" || name == "sdp")
        return 1;
    const char *url = formatContext->url;
    if (formatContext->pb && url && (qstrncmp(url, "rtp:", 4) == 0 || qstrncmp(url, "udp:", 4) == 0))
        return 1;
    return 0;
}

MovieRefusal Decoder::checkLimits(std::int64_t bitRate, int width, int height)
{
    if (bitRate > kMaxBitRate)
        return MovieRefusal::OverBitRate;
    if (width > kMaxWidth || height > kMaxHeight)
        return MovieRefusal::OverSize;
    return MovieRefusal::None;
}

QString Decoder::protocolWhitelist(const QString &source)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return QString::fromLatin1(scheme.match(source).hasMatch() ? kNetworkProtocols : kLocalProtocols);
}

void Decoder::setPlayState(PlayState state)
{
    emit playStateChanged(state);
    playState = state;
}

void Decoder::clearData()
{
    videoIndex = -1;
    audioIndex = -1;
    subtitleIndex = -1;
    totalTime = 0;
    isStop = false;
    isStopByUser = false;
    isPause = false;
    isSeek = false;
    audioDecoder->setSeekPending(false);
    isReadFinished = false;
    isVideoFinished = false;
    videoQueue.empty();
    audioDecoder->emptyAudioData();
    videoClock = 0.0;
}

// ---------------------------------------------------------------------------
// Slots (GUI thread)

void Decoder::stopRunning()
{
    if (isRunning()) {
        isStopByUser = true;
        isStop = true;
        audioDecoder->stopAudio();
        wait();
    }
    // Whether stopped here or ended by itself, the reader's last steps (its
    // clean-up closes the sound) happen before whatever follows.
    ThreadHandoff::acquire(this);
}

void Decoder::decoderFile(QString file, QString type)
{
    qDebug().noquote() << "File name:" << file << ", type:" << type;
    // A playback still ending (its reader waits at the end of the file)
    // must be gone before the next one starts.
    stopRunning();
    clearData();
    currentFile = file;
    currentType = type;
    start();
}

void Decoder::stopVideo()
{
    if (!isRunning()) {
        if (playState == STOP)
            emit playStateChanged(STOP);
        return;
    }
    // The reader's clean-up and the video thread's end report STOP.
    stopRunning();
}

void Decoder::pauseVideo()
{
    if (playState == STOP)
        return;
    isPause = !isPause;
    audioDecoder->pauseAudio(isPause);
    setPlayState(isPause ? PAUSE : PLAYING);
}

void Decoder::audioFinished()
{
    if (!audioDecoder->hasPlayedToEnd())
        return; // a report of an earlier movie
    isStop = true;
    // The reader leaves through its clean-up, which reports STOP after this.
    if (isMusic())
        emit playStateChanged(FINISH);
}

// ---------------------------------------------------------------------------
// Reader thread

int Decoder::interruptCallback(void *opaque)
{
    return static_cast<Decoder *>(opaque)->isStop ? 1 : 0;
}

void Decoder::run()
{
    // Released last thing, at every way out of the reader.
    struct EndOfRun {
        const Decoder *decoder;
        ~EndOfRun() { ThreadHandoff::release(decoder); }
    } endOfRun{this};
    clearStreamSettings();
    demuxerPaused_ = false;
    formatContext = avformat_alloc_context();
    if (!formatContext) {
        cleanUp();
        return;
    }
    formatContext->interrupt_callback.callback = &Decoder::interruptCallback;
    formatContext->interrupt_callback.opaque = this;
    AVDictionary *options = nullptr;
    const QString protocols = protocolWhitelist(currentFile);
    av_dict_set(&options, "protocol_whitelist", protocols.toLatin1().constData(), 0);
    if (protocols == QLatin1String(kLocalProtocols))
        av_dict_set(&options, "format_whitelist", singleFileFormats().constData(), 0);
    const QByteArray path = QFile::encodeName(currentFile);
    const int opened = avformat_open_input(&formatContext, path.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        qDebug() << "Open file failed.";
        cleanUp();
        return;
    }
    if (avformat_find_stream_info(formatContext, nullptr) < 0) {
        qDebug() << "Could't find stream infomation.";
        cleanUp();
        return;
    }
    const bool realtime = isRealtime(formatContext) != 0;

    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        const AVCodecParameters *parameters = formatContext->streams[i]->codecpar;
        switch (parameters->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            videoIndex = static_cast<int>(i);
            qDebug() << "Find video stream.";
            qDebug() << "bit_rat=" << parameters->bit_rate;
            // Every video stream counts, a music file's cover picture too.
            const MovieRefusal refusal = checkLimits(parameters->bit_rate, parameters->width, parameters->height);
            if (refusal != MovieRefusal::None) {
                sink_.refuseMovie(refusal);
                cleanUp();
                return;
            }
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            audioIndex = static_cast<int>(i);
            qDebug() << "Find audio stream.";
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            subtitleIndex = static_cast<int>(i);
            qDebug() << "Find subtitle stream.";
            break;
        default:
            break;
        }
    }
    if (isMusic() && audioIndex < 0) {
        qDebug() << "Not support this audio file.";
        cleanUp();
        return;
    }
    if (!isMusic() && videoIndex < 0) {
        qDebug().noquote() << "Not support this video file, videoIndex: " << videoIndex << ", audioIndex: "
                           << audioIndex;
        cleanUp();
        return;
    }
    const std::int64_t duration = formatContext->duration == AV_NOPTS_VALUE ? 0 : formatContext->duration;
    emit gotVideoTime(realtime ? 0 : duration);
    totalTime = duration;

    if (audioIndex >= 0) {
        audioDecoder->sender = this;
        if (audioDecoder->openAudio(formatContext, audioIndex) < 0) {
            audioIndex = -1;
            cleanUp();
            return;
        }
    }
    if (!isMusic()) {
        if (!openVideoDecoder() || initFilter() < 0) {
            cleanUp();
            return;
        }
        // Pictures count from the seeks made so far; later ones reach the
        // video thread through their flush packets.
        videoGeneration_ = seekGeneration_;
        videoThreadHandle = SDL_CreateThread(&Decoder::videoThreadEntry, "video_thread", this);
        if (!videoThreadHandle) {
            cleanUp();
            return;
        }
    }
    setPlayState(PLAYING);
    readLoop();
    cleanUp();
}

bool Decoder::openVideoDecoder()
{
    videoStream = formatContext->streams[videoIndex];
    const AVCodec *codec = avcodec_find_decoder(videoStream->codecpar->codec_id);
    if (!codec) {
        qDebug() << "Video decoder not found.";
        return false;
    }
    videoCodecContext = avcodec_alloc_context3(codec);
    const bool described =
        videoCodecContext && avcodec_parameters_to_context(videoCodecContext, videoStream->codecpar) >= 0;
    if (described)
        videoCodecContext->pkt_timebase = videoStream->time_base;
    if (!described || avcodec_open2(videoCodecContext, codec, nullptr) < 0) {
        qDebug() << "Could not open video decoder.";
        return false;
    }
    decode_init_video(videoCodecContext->codec_id, videoCodecContext->width, videoCodecContext->height,
                      videoCodecContext->extradata, videoCodecContext->extradata_size);
    sink_.askRoom();
    return true;
}

int Decoder::initFilter()
{
    avfilter_graph_free(&filterGraph);
    filterGraph = avfilter_graph_alloc();
    if (!filterGraph)
        return AVERROR(ENOMEM);
    // The decoder may learn its pixel format only from the first picture;
    // the stream information has it already.
    int pixelFormat = videoCodecContext->pix_fmt;
    if (pixelFormat == AV_PIX_FMT_NONE)
        pixelFormat = videoStream->codecpar->format;
    AVRational aspect = videoCodecContext->sample_aspect_ratio;
    if (aspect.den == 0)
        aspect = AVRational{0, 1};
    const QString arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                  .arg(videoCodecContext->width)
                                  .arg(videoCodecContext->height)
                                  .arg(pixelFormat)
                                  .arg(videoStream->time_base.num)
                                  .arg(videoStream->time_base.den)
                                  .arg(aspect.num)
                                  .arg(aspect.den);
    auto fail = [this](const char *what, int code) {
        qDebug() << what << code;
        avfilter_graph_free(&filterGraph);
        filterSource = nullptr;
        filterSink = nullptr;
        return code;
    };
    int ret = avfilter_graph_create_filter(&filterSource, avfilter_get_by_name("buffer"), "in",
                                           arguments.toLatin1().constData(), nullptr, filterGraph);
    if (ret < 0)
        return fail("avfilter graph create filter failed, ret:", ret);
    ret = avfilter_graph_create_filter(&filterSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       filterGraph);
    if (ret < 0)
        return fail("avfilter graph create filter failed, ret:", ret);
    const AVPixelFormat sinkFormats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
    ret = av_opt_set_int_list(filterSink, "pix_fmts", sinkFormats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
        return fail("av opt set int list failed, ret:", ret);
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = filterSource;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = filterSink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    ret = avfilter_graph_parse_ptr(filterGraph, "pp=hb/vb/dr/al", &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret < 0)
        return fail("avfilter graph parse ptr failed, ret:", ret);
    ret = avfilter_graph_config(filterGraph, nullptr);
    if (ret < 0)
        return fail("avfilter graph config failed, ret:", ret);
    return 0;
}

void Decoder::readLoop()
{
    AVPacket *packet = av_packet_alloc();
    const bool music = isMusic();
    while (packet) {
        if (isStop)
            break;
        if (isPause != demuxerPaused_) {
            demuxerPaused_ = isPause;
            if (demuxerPaused_)
                av_read_pause(formatContext);
            else
                av_read_play(formatContext);
        }
        if (isPause) {
            SDL_Delay(10);
            continue;
        }
        if (isSeek) {
            seek();
            continue;
        }
        if (!music && videoQueue.queueSize() > kMaxQueuedVideoPackets) {
            SDL_Delay(10);
            continue;
        }
        if (av_read_frame(formatContext, packet) < 0) {
            qDebug() << "Read file completed.";
            isReadFinished = true;
            emit readFinished();
            SDL_Delay(10);
            // The consumers play what is queued; a seek reads on.
            while (!isStop && !isSeek)
                SDL_Delay(100);
            if (isSeek)
                seek();
            continue;
        }
        if (packet->stream_index == videoIndex && !music)
            videoQueue.enqueue(packet);
        else if (packet->stream_index == audioIndex)
            audioDecoder->packetEnqueue(packet);
        else
            av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void Decoder::seek()
{
    const int index = isMusic() ? audioIndex : videoIndex;
    if (index >= 0) {
        const AVStream *stream = formatContext->streams[index];
        seekPos = av_rescale_q(seekPos, AV_TIME_BASE_Q, stream->time_base);
        if (av_seek_frame(formatContext, index, seekPos, AVSEEK_FLAG_BACKWARD) < 0) {
            qDebug() << "Seek failed.";
        } else {
            const int generation = ++seekGeneration_;
            // The file is read again from here: until its end comes round
            // again an empty queue means "wait", not "the movie is over" (the
            // sound would otherwise end the movie, and the pictures stop, in
            // the moment between emptying the queues and the next packet).
            isReadFinished = false;
            audioDecoder->readFileResumed();
            AVPacket *flush = av_packet_alloc();
            audioDecoder->emptyAudioData();
            AvPacketQueue::makeFlushPacket(flush);
            audioDecoder->packetEnqueue(flush);
            if (!isMusic()) {
                videoQueue.empty();
                AvPacketQueue::makeFlushPacket(flush, generation);
                videoQueue.enqueue(flush);
            }
            av_packet_free(&flush);
        }
    }
    audioDecoder->setSeekPending(false);
    isSeek = false;
}

void Decoder::cleanUp()
{
    // Whatever the way out, the video thread ends before the decoder it
    // uses is freed.
    if (videoThreadHandle) {
        isStop = true;
        SDL_WaitThread(videoThreadHandle, nullptr);
        videoThreadHandle = nullptr;
    } else {
        isVideoFinished = true;
    }
    if (audioIndex >= 0 || audioDecoder->hasStream())
        audioDecoder->closeAudio();
    avcodec_free_context(&videoCodecContext);
    videoStream = nullptr;
    avfilter_graph_free(&filterGraph);
    filterSource = nullptr;
    filterSink = nullptr;
    avformat_close_input(&formatContext);
    isReadFinished = true;
    if (isMusic())
        setPlayState(STOP);
    qDebug() << "Main decoder finished.";
}

// ---------------------------------------------------------------------------
// Video thread

int Decoder::videoThreadEntry(void *opaque)
{
    static_cast<Decoder *>(opaque)->videoThread();
    return 0;
}

void Decoder::videoThread()
{
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    while (frame && packet && !isStop) {
        if (isPause) {
            SDL_Delay(10);
            continue;
        }
        // The flags before the queue: the reader sets the end only after
        // queueing what it read, and a seek clears the end before it clears
        // isSeek, so an empty queue after "read to the end, no seek" is the
        // end of the movie (read the other way round, a seek made between
        // the two reads would look like the end).
        const bool seeking = isSeek;
        const bool readToTheEnd = isReadFinished;
        if (!videoQueue.dequeue(packet, false)) {
            // A seek still to be made reads on: the end is not here yet.
            if (readToTheEnd && !seeking) {
                // The decoder's last pictures come out when it is drained.
                if (avcodec_send_packet(videoCodecContext, nullptr) == 0)
                    showPictures(frame);
                break;
            }
            SDL_Delay(1);
            continue;
        }
        if (AvPacketQueue::isFlushPacket(packet)) {
            qDebug() << "Seek video";
            videoGeneration_ = AvPacketQueue::seekNumberOf(packet);
            avcodec_flush_buffers(videoCodecContext);
            av_packet_unref(packet);
            continue;
        }
        decode_video(packet->data, packet->size, packet->flags & AV_PKT_FLAG_KEY);
        const int sent = avcodec_send_packet(videoCodecContext, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            qDebug().noquote() << QStringLiteral("Video send to decoder failed, error code: %1").arg(sent);
        av_packet_unref(packet);
        showPictures(frame);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    isStop = true;
    qDebug() << "Video decoder finished.";
    isVideoFinished = true;
    setPlayState(isStopByUser ? STOP : FINISH);
}

void Decoder::showPictures(AVFrame *frame)
{
    // Every picture the packet completed, not only the first.
    for (;;) {
        const int received = avcodec_receive_frame(videoCodecContext, frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0) {
            qDebug().noquote() << QStringLiteral("Video frame decode failed, error code: %1").arg(received);
            return;
        }
        std::int64_t timestamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        double pts = timestamp == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(timestamp) * av_q2d(videoStream->time_base);
        synchronize(frame, pts);
        const bool due = !audioDecoder->hasStream() || pace();
        if (due && !isStop)
            showPicture(frame);
        av_frame_unref(frame);
        if (isStop)
            return;
    }
}

void Decoder::synchronize(const AVFrame *frame, double &pts)
{
    if (pts != 0.0)
        videoClock = pts;
    else
        pts = videoClock;
    const AVRational timeBase = videoCodecContext->time_base;
    const double frameDelay = timeBase.num > 0 && timeBase.den > 0 ? av_q2d(timeBase) : 0.0;
    videoClock = pts + frameDelay + frame->repeat_pict * frameDelay / 2.0;
}

bool Decoder::pace()
{
    // A seek restarts the audio clock elsewhere: a picture from before it
    // (asked for, made but its flush packet not reached yet, or made while
    // this one waits) belongs to the old position and would hold the video
    // back until the clock came round to it again.
    while (!isStop) {
        if (isSeek || seekGeneration_ != videoGeneration_)
            return false;
        const double clock = audioDecoder->getAudioClock();
        if (clock >= videoClock)
            return true;
        const int waitMs = static_cast<int>((videoClock - clock) * 1000.0);
        SDL_Delay(static_cast<Uint32>(std::min(waitMs, kMaxPacingSleepMs)));
    }
    return false;
}

void Decoder::showPicture(const AVFrame *frame)
{
    const int width = frame->width;
    const int height = frame->height;
    if (!scaler || width != scalerWidth || height != scalerHeight || frame->format != scalerFormat) {
        scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                      AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        const int needed = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (!scaler || needed <= 0) {
            scalerWidth = 0;
            return;
        }
        // The buffer follows the picture (a size change mid-stream included).
        if (pictureBuffer.size() < static_cast<std::size_t>(needed))
            pictureBuffer.resize(static_cast<std::size_t>(needed));
        if (!picture)
            picture = av_frame_alloc();
        if (!picture) {
            scalerWidth = 0;
            return;
        }
        av_image_fill_arrays(picture->data, picture->linesize, pictureBuffer.data(), AV_PIX_FMT_YUV420P, width, height,
                             1);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        scalerWidth = width;
        scalerHeight = height;
        scalerFormat = frame->format;
    }
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        sws_scale(scaler, frame->data, frame->linesize, 0, height, picture->data, picture->linesize);
    }
    if (pictureObserver)
        pictureObserver(picture);
    display_.draw(picture, width, height);
}
