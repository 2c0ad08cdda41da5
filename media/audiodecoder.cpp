/*
 * Plays the audio stream of a movie through a device that pulls its data. openAudio sets up the
 * decoder and negotiates a device format; from then on the device's callback runs fill, which
 * calls decodeAudio whenever the current block is used up and mixes the result at the set volume.
 * decodeAudio takes packets from the queue, passes them to the sender if there is one, and
 * resamples the frames to the device's format. The callback shares the flags, the queue, the block
 * and the clock with the other threads, so resets take the device's lock and the decoder is freed
 * after the device is closed.
 */
#include "audiodecoder.h"

#include "SendMovieData.h"

#include <QDebug>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/common.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int kOutputBufferBytes = 192000;
constexpr int kSilenceBytes = 1024;
// Tries of one open before the device is given up (each refusal moves to
// the next combination; a device that keeps advising formats ends too).
constexpr int kMaxOpenTries = 64;
// Indexed by the refused channel count, with 7 standing for anything above; the entry is the count
// to try next. Six channels lead to 4, 2, 1 and then 0, which means the next lower rate.
constexpr int kNextChannelCounts[] = {0, 0, 1, 6, 2, 6, 4, 6};
// Walked downwards; reaching the 0 at the front ends the search.
constexpr int kNextSampleRates[] = {0, 44100, 48000, 96000, 192000};

void defaultLayout(AVChannelLayout *layout, int channels)
{
    av_channel_layout_uninit(layout);
    av_channel_layout_default(layout, channels);
    if (layout->order == AV_CHANNEL_ORDER_NATIVE)
        layout->u.mask &= ~AV_CH_LAYOUT_STEREO_DOWNMIX;
}

AVSampleFormat sampleFormatFor(SDL_AudioFormat format, std::uint8_t *bytesPerSample)
{
    switch (format) {
    case AUDIO_S32LSB:
        *bytesPerSample = 4;
        return AV_SAMPLE_FMT_S32;
    case AUDIO_F32LSB:
        *bytesPerSample = 4;
        return AV_SAMPLE_FMT_FLT;
    case AUDIO_U8:
        *bytesPerSample = 1;
        return AV_SAMPLE_FMT_U8;
    default:
        *bytesPerSample = 2;
        return AV_SAMPLE_FMT_S16;
    }
}

QString errorString(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}
} // namespace

// ---------------------------------------------------------------------------
// SDL's device

bool SdlMovieAudioDevice::open(const SDL_AudioSpec &wanted, SDL_AudioSpec *granted)
{
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = QString::fromUtf8(SDL_GetError());
        return false;
    }
    // SDL may fill in fields of the request, so it gets a copy. Because granted is passed, the
    // device may also differ from what was asked, which openAudio has to check.
    SDL_AudioSpec request = wanted;
    if (SDL_OpenAudio(&request, granted) < 0) {
        error_ = QString::fromUtf8(SDL_GetError());
        return false;
    }
    open_ = true;
    return true;
}

void SdlMovieAudioDevice::start()
{
    SDL_PauseAudio(0);
}

void SdlMovieAudioDevice::close()
{
    if (open_)
        SDL_CloseAudio();
    open_ = false;
}

void SdlMovieAudioDevice::lock()
{
    SDL_LockAudio();
}

void SdlMovieAudioDevice::unlock()
{
    SDL_UnlockAudio();
}

// ---------------------------------------------------------------------------
// AudioDecoder

AudioDecoder::AudioDecoder(QObject *parent)
    : QObject(parent)
    , audioBuf1(kOutputBufferBytes)
    , packet(av_packet_alloc())
    , device_(std::make_unique<SdlMovieAudioDevice>())
{
}

AudioDecoder::~AudioDecoder()
{
    // Closing comes first: the callback uses packet and the layouts until the device is shut.
    closeAudio();
    av_packet_free(&packet);
    av_channel_layout_uninit(&outChannelLayout);
    av_channel_layout_uninit(&srcChannelLayout);
}

void AudioDecoder::setDevice(std::unique_ptr<MovieAudioDevice> device)
{
    if (device)
        device_ = std::move(device);
}

void AudioDecoder::setVolume(int value)
{
    volume = std::clamp(value, 0, SDL_MIX_MAXVOLUME);
}

void AudioDecoder::packetEnqueue(AVPacket *queued)
{
    packetQueue.enqueue(queued);
}

// Can be called repeatedly, since the FFmpeg free functions accept null and reset the pointers.
// With bytesPerSecond_ at 0, getAudioClock returns the plain clock. The stream belongs to the
// format context and is just forgotten.
void AudioDecoder::freeDecoder()
{
    bytesPerSecond_ = 0;
    avcodec_free_context(&codecContext);
    av_frame_free(&frame_);
    swr_free(&swrContext);
    audioStream = nullptr;
}

// Returns 0 with the device running, or -1 with the decoder freed. A device from an earlier call
// must be closed first, because the old decoder is freed here without the device's lock.
int AudioDecoder::openAudio(AVFormatContext *formatContext, int streamIndex)
{
    isStop = false;
    isPause = false;
    isReadFinished = false;
    seekPending_ = false;
    playedToEnd_ = false;
    av_channel_layout_uninit(&srcChannelLayout);
    // No frame has format -1 or rate 0, so the first one decoded builds a new resampler.
    srcSampleFormat = -1;
    srcSampleRate = 0;
    freeDecoder();

    audioStream = formatContext->streams[streamIndex];
    audioStream->discard = AVDISCARD_DEFAULT;
    const AVCodec *codec = avcodec_find_decoder(audioStream->codecpar->codec_id);
    if (!codec) {
        qDebug() << "Audio decoder not found.";
        audioStream = nullptr;
        return -1;
    }
    codecContext = avcodec_alloc_context3(codec);
    const bool described = codecContext && avcodec_parameters_to_context(codecContext, audioStream->codecpar) >= 0;
    if (described)
        codecContext->pkt_timebase = audioStream->time_base;
    if (!described || avcodec_open2(codecContext, codec, nullptr) < 0) {
        qDebug() << "Could not open audio decoder.";
        freeDecoder();
        return -1;
    }
    frame_ = av_frame_alloc();
    const AVChannelLayout &decoderLayout = codecContext->ch_layout;
    if (sender) {
        const std::uint64_t mask = decoderLayout.order == AV_CHANNEL_ORDER_NATIVE ? decoderLayout.u.mask : 0;
        sender->decode_init_audio(codecContext->codec_id, codecContext->bit_rate, codecContext->sample_rate,
                                  decoderLayout.nb_channels, codecContext->extradata, codecContext->extradata_size,
                                  codecContext->frame_size, mask);
    }
    totalTime = formatContext->duration;

    if (const char *channels = SDL_getenv("SDL_AUDIO_CHANNELS")) {
        qDebug() << "SDL audio channels";
        defaultLayout(&outChannelLayout, std::atoi(channels));
    }
    // The layout may come from the environment or an earlier movie; it is kept only if its channel
    // count equals the decoder's.
    if (outChannelLayout.nb_channels == 0 || outChannelLayout.nb_channels != decoderLayout.nb_channels)
        defaultLayout(&outChannelLayout, decoderLayout.nb_channels);
    const int wantedChannels = outChannelLayout.nb_channels;
    const int wantedFrequency = codecContext->sample_rate;
    if (wantedFrequency <= 0 || wantedChannels <= 0) {
        qDebug().noquote() << QStringLiteral("Invalid sample rate or channel count, freq: %1 channels: %2")
                                  .arg(wantedFrequency)
                                  .arg(wantedChannels);
        freeDecoder();
        return -1;
    }

    SDL_AudioSpec wanted{};
    wanted.freq = wantedFrequency;
    wanted.format = static_cast<SDL_AudioFormat>(wantedFormat);
    wanted.channels = static_cast<Uint8>(std::min(wantedChannels, 255));
    wanted.silence = 0;
    // A power of two of at least 512 samples: 44100 / 30 is 1470, whose log2 rounds down to 10,
    // and 2 << 10 gives 2048, about 46 ms.
    wanted.samples = static_cast<Uint16>(std::max(512, 2 << av_log2(static_cast<unsigned>(wantedFrequency / 30))));
    wanted.callback = &AudioDecoder::audioCallback;
    wanted.userdata = this;

    // Finds the highest listed rate below the wanted one, the first to fall back on: 44100 for
    // 48000. For 44100 itself it is the closing 0.
    int rateIndex = static_cast<int>(std::size(kNextSampleRates)) - 1;
    while (rateIndex > 0 && kNextSampleRates[rateIndex] >= wanted.freq)
        --rateIndex;

    for (int tries = 0; tries < kMaxOpenTries; ++tries) {
        SDL_AudioSpec granted{};
        if (!device_->open(wanted, &granted)) {
            qDebug().noquote() << QStringLiteral("SDL_OpenAudio (%1 channels, %2 Hz): %3")
                                      .arg(wanted.channels)
                                      .arg(wanted.freq)
                                      .arg(device_->errorText());
            // If the device refuses everything, 48000 Hz stereo goes to 48000 mono, then 44100
            // stereo, 44100 mono, and then gives up. The channel count starts afresh at each new
            // rate.
            wanted.channels = static_cast<Uint8>(kNextChannelCounts[std::min<int>(7, wanted.channels)]);
            if (!wanted.channels) {
                wanted.freq = kNextSampleRates[rateIndex];
                rateIndex = std::max(0, rateIndex - 1);
                wanted.channels = static_cast<Uint8>(wantedChannels);
                if (!wanted.freq) {
                    qDebug() << "No more combinations to try, audio open failed";
                    freeDecoder();
                    return -1;
                }
            }
            defaultLayout(&outChannelLayout, wanted.channels);
            continue;
        }
        if (granted.format != wanted.format) {
            qDebug().noquote() << QStringLiteral("SDL audio format: %1 is not supported, set to advised audio format: %2")
                                      .arg(wanted.format)
                                      .arg(granted.format);
            // Kept in the member as well, so the next movie asks for the advised format at once.
            wantedFormat = granted.format;
            wanted.format = granted.format;
            device_->close();
            continue;
        }
        // A different channel count needs no second open: the output layout follows the device and
        // the resampler converts to it. A different rate is taken up through spec.freq.
        if (granted.channels != wanted.channels) {
            defaultLayout(&outChannelLayout, granted.channels);
            if (outChannelLayout.nb_channels != granted.channels || granted.channels == 0) {
                qDebug().noquote() << QStringLiteral("SDL advised channel count %1 is not supported!").arg(granted.channels);
                device_->close();
                freeDecoder();
                return -1;
            }
        }
        // Everything the callback reads about the device format is set before start lets it run.
        spec = granted;
        outSampleFormat = sampleFormatFor(granted.format, &bytesPerSample);
        deviceOpen_ = true;
        bytesPerSecond_ = spec.freq * spec.channels * bytesPerSample;
        device_->start();
        return 0;
    }
    qDebug() << "No more combinations to try, audio open failed";
    device_->close();
    freeDecoder();
    return -1;
}

// Holding the device's lock keeps the callback out of fill while its block, packet and queue are
// cleared. Size and index both at 0 make the next fill decode afresh, and sendReturn at 0 cancels
// a pending resend, whose packet is released here.
void AudioDecoder::emptyAudioData()
{
    if (deviceOpen_)
        device_->lock();
    audioBuf = nullptr;
    audioBufHoldsSamples_ = false;
    audioBufSize = 0;
    audioBufIndex = 0;
    sendReturn = 0;
    audioClock = 0.0;
    av_packet_unref(packet);
    packetQueue.empty();
    if (deviceOpen_)
        device_->unlock();
}

void AudioDecoder::closeAudio()
{
    emptyAudioData();
    // Not under the device's lock: closing waits for the callback's thread,
    // which needs that lock to finish its last round.
    if (deviceOpen_)
        device_->close();
    deviceOpen_ = false;
    freeDecoder();
}

// audioClock is the time at the end of the decoded block, so the part not yet handed to the device
// is subtracted. At 176400 bytes per second, a clock of 10.0 with 88200 bytes left gives 9.5. A
// block of silence has no media time and is not subtracted.
double AudioDecoder::getAudioClock() const
{
    const double clock = audioClock;
    const int bytesPerSecond = bytesPerSecond_;
    if (bytesPerSecond <= 0 || !audioBufHoldsSamples_)
        return clock;
    const int unplayed = std::max(0, audioBufSize.load() - audioBufIndex.load());
    return clock - static_cast<double>(unplayed) / bytesPerSecond;
}

bool AudioDecoder::makeResampler(const AVFrame *frame, const AVChannelLayout &inputLayout)
{
    swr_free(&swrContext);
    AVChannelLayout input{};
    av_channel_layout_copy(&input, &inputLayout);
    const int made = swr_alloc_set_opts2(&swrContext, &outChannelLayout, static_cast<AVSampleFormat>(outSampleFormat),
                                         spec.freq, &input, static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (made < 0 || swr_init(swrContext) < 0) {
        swr_free(&swrContext);
        return false;
    }
    // The source format is recorded only after success; a failed attempt leaves swrContext null,
    // so the next frame tries again.
    av_channel_layout_uninit(&srcChannelLayout);
    av_channel_layout_copy(&srcChannelLayout, &inputLayout);
    srcSampleFormat = frame->format;
    srcSampleRate = frame->sample_rate;
    return true;
}

// Takes at most one packet and one frame per call and returns the bytes placed in audioBuf1. A
// negative result is not necessarily an error: an empty queue, a seek or a decoder that needs more
// input gives one too, and fill then plays a short silence.
int AudioDecoder::decodeAudio()
{
    if (!frame_ || !codecContext) {
        qDebug() << "Decode audio frame alloc failed.";
        return -1;
    }
    if (isStop)
        return -1;
    // The decoder refused the last packet because its output was full. That packet is still held,
    // so neither the queue test nor the dequeue applies.
    const bool resending = sendReturn == AVERROR(EAGAIN);
    // The flags before the queue, in this order (as the player's video
    // thread reads them): a seek clears the end before it stops being
    // pending, and the reader marks the end only after queueing the last
    // packet, so an empty queue after both is the end of the movie.
    const bool seekPending = seekPending_;
    const bool readToTheEnd = isReadFinished;
    if (!resending && packetQueue.queueSize() == 0) {
        if (!readToTheEnd || seekPending)
            return -1;
        // While this stays set, fill returns before decoding, so the end is not signalled again.
        isStop = true;
        playedToEnd_ = true;
        SDL_Delay(100);
        emit playFinished();
        return -1;
    }
    // A seek or a stop may have emptied the queue since the test above.
    if (!resending && !packetQueue.dequeue(packet, false))
        return -1;

    if (AvPacketQueue::isFlushPacket(packet)) {
        // Drops what the decoder still holds from before the seek, so that no old frames come out
        // after it.
        avcodec_flush_buffers(codecContext);
        av_packet_unref(packet);
        sendReturn = 0;
        qDebug() << "seek audio";
        return -1;
    }
    // The room gets each packet once, not again when it is handed over anew.
    if (!resending && sender)
        sender->decode_audio(packet->data, packet->size, packet->size, 0);
    sendReturn = avcodec_send_packet(codecContext, packet);
    // The packet is kept for the next call; receiving a frame below makes room for it in the
    // decoder.
    const bool keepPacket = sendReturn == AVERROR(EAGAIN);
    if (sendReturn < 0 && !keepPacket && sendReturn != AVERROR_EOF) {
        av_packet_unref(packet);
        qDebug().noquote() << QStringLiteral("Audio send to decoder failed, error code: %1").arg(sendReturn);
        return sendReturn;
    }
    const int received = avcodec_receive_frame(codecContext, frame_);
    if (received == AVERROR(EAGAIN)) {
        if (!keepPacket)
            av_packet_unref(packet);
        return -1;
    }
    if (received < 0) {
        av_packet_unref(packet);
        // Without this, a kept packet that was just released would be sent again empty.
        sendReturn = 0;
        qDebug().noquote() << QStringLiteral("Audio frame decode failed, error code: %1 (%2)")
                                  .arg(received)
                                  .arg(errorString(received));
        return received;
    }

    // Converts to seconds: a pts of 441000 at a time base of 1/44100 is 10.0. A frame without a
    // pts continues from the end of the previous block.
    if (frame_->pts != AV_NOPTS_VALUE)
        audioClock = static_cast<double>(frame_->pts) * av_q2d(audioStream->time_base);

    AVChannelLayout inputLayout{};
    if (av_channel_layout_check(&frame_->ch_layout) && frame_->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&inputLayout, &frame_->ch_layout);
    else
        av_channel_layout_default(&inputLayout, codecContext->ch_layout.nb_channels);
    const bool inputChanged = frame_->format != srcSampleFormat || frame_->sample_rate != srcSampleRate
                              || av_channel_layout_compare(&inputLayout, &srcChannelLayout) != 0;
    if ((inputChanged || !swrContext) && !makeResampler(frame_, inputLayout)) {
        av_channel_layout_uninit(&inputLayout);
        av_frame_unref(frame_);
        if (!keepPacket)
            av_packet_unref(packet);
        return -1;
    }
    av_channel_layout_uninit(&inputLayout);

    const int frameBytes = spec.channels * bytesPerSample;
    // swr_convert counts samples per channel, not bytes: 16-bit stereo has room for 48000.
    const int room = kOutputBufferBytes / frameBytes;
    std::uint8_t *out[] = {audioBuf1.data()};
    const int converted = swr_convert(swrContext, out, room, const_cast<const std::uint8_t **>(frame_->extended_data),
                                      frame_->nb_samples);
    av_frame_unref(frame_);
    if (!keepPacket)
        av_packet_unref(packet);
    if (converted < 0) {
        qDebug() << "swr convert failed";
        return -1;
    }
    // A full output may mean the resampler is holding back more samples; initialising it again
    // discards them. If that fails, the next frame builds a new one.
    if (converted == room) {
        qDebug() << "audio buffer is probably too small";
        if (swr_init(swrContext) < 0)
            swr_free(&swrContext);
    }
    audioBuf = audioBuf1.data();
    const int size = converted * frameBytes;
    // The clock runs in the device's samples: what was resampled from the
    // decoder's channels and rate plays at the device's.
    audioClock = audioClock + static_cast<double>(converted) / spec.freq;
    return size;
}

void AudioDecoder::audioCallback(void *userdata, std::uint8_t *stream, int len)
{
    static_cast<AudioDecoder *>(userdata)->fill(stream, len);
}

void AudioDecoder::fill(std::uint8_t *stream, int len)
{
    // SDL_MixAudioFormat adds to what is already in the stream, and parts that get no samples must
    // not play leftover bytes.
    SDL_memset(stream, 0, static_cast<std::size_t>(len));
    const int frameBytes = std::max(1, spec.channels * bytesPerSample);
    while (len > 0) {
        // Stopped or paused: the device plays silence; the clock stands.
        if (isStop || isPause)
            return;
        if (audioBufIndex >= audioBufSize) {
            const int size = decodeAudio();
            audioBufHoldsSamples_ = size >= 0;
            if (size < 0) {
                // Silence in whole sample frames, so the samples that follow
                // start on a frame again.
                audioBuf = nullptr;
                // For six 16-bit channels a frame is 12 bytes, so 1024 is rounded down to 1020.
                audioBufSize = std::max(frameBytes, kSilenceBytes / frameBytes * frameBytes);
            } else {
                audioBufSize = size;
            }
            audioBufIndex = 0;
        }
        // What the device does not take now stays in the block for the next callback. During
        // silence the index moves on without mixing anything.
        const int chunk = std::min(audioBufSize - audioBufIndex, len);
        if (audioBuf)
            SDL_MixAudioFormat(stream, audioBuf + audioBufIndex, spec.format, static_cast<Uint32>(chunk), volume);
        len -= chunk;
        stream += chunk;
        audioBufIndex += chunk;
    }
}
