// Meeting benchmark: the program as the chairman of a full room, against the
// simulated server's crowd (tools/mcusim --crowd), on an X server and a
// PulseAudio null sink of its own, so no display is needed. The chairman
// watches every participant and hears them all: 24 Opus streams are decoded,
// mixed and played on the null sink.
//
// The benchmark drives the program's own session and meeting window classes
// in its own process (the login, the room entry through MeetingEntry, the
// 25-tile layout, a tile and a chairman's selection per crowd member), so the
// process's figures are the program's. Its steps:
//   1. start-up: the built program, copied into a folder of its own, started
//      five times; the time until its login dialog is on the X server;
//   2. the meeting: the crowd streams into the 25 tiles; once every tile has
//      drawn and the meeting has settled, the process is sampled for the
//      measured time: CPU (user + system, /proc/self/stat), RSS and PSS
//      (/proc/self/smaps_rollup) and threads every five seconds, the pictures each
//      tile drew, the frames the receive path lost, and every drawn
//      picture's time from send to draw (read back from the stripe the
//      crowd paints, media/latencystripe.h); over the same seconds the X
//      server's CPU (its /proc/PID/stat), which shows the pictures;
//   3. bare: a child process (--bare) decodes the same streams, video with
//      plain libavcodec and audio with plain libopus, paced as the crowd
//      sends them, for the same time.
// It prints one table. It fails when it cannot run (no X server, the server
// or the login fails, a tile never draws); on a figure that misses its
// target only with --strict.
//
//   meetingbench [--crowd N] [--seconds S] [--settle S] [--startups N] [--strict] [--library-log]
#include "apppaths.h"
#include "audiodevices.h"
#include "crowd.h"
#include "customevents.h"
#include "eventrecorder.h"
#include "ffmpeglink.h"
#include "freeport.h"
#include "gbktext.h"
#include "librarylog.h"
#include "mcusimprocess.h"
#include "mediahead.h"
#include "meetingentry.h"
#include "meetingwindowowner.h"
#include "shutdownsequence.h"
#include "mainwindow.h"
#include "privatexserver.h"
#include "programfolder.h"
#include "waitfor.h"
#include "windowsystem.h"
#include "wire.h"
#include "xdisplay.h"
#include "zembrica.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <SDL2/SDL.h>
#include <opus/opus.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef ZEMBRICA_PROGRAM_PATH
#error "ZEMBRICA_PROGRAM_PATH must name the built program"
#endif

using namespace std::chrono_literals;

namespace {

struct Options {
    int crowd = 24;
    int seconds = 60;
    int settle = 5;
    int startups = 5;
    bool bare = false;
    bool strict = false;
};

bool parseOptions(int argc, char *argv[], Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--bare")
            options->bare = true;
        else if (option == "--strict")
            options->strict = true;
        else if (option == "--library-log")
            continue; // BenchLibraryLog
        else if (option == "--crowd" && hasValue)
            options->crowd = std::atoi(argv[++i]);
        else if (option == "--seconds" && hasValue)
            options->seconds = std::atoi(argv[++i]);
        else if (option == "--settle" && hasValue)
            options->settle = std::atoi(argv[++i]);
        else if (option == "--startups" && hasValue)
            options->startups = std::atoi(argv[++i]);
        else
            return false;
    }
    // One tile per member in the 25-tile layout.
    return options->crowd >= 1 && options->crowd <= 25 && options->seconds >= 1 && options->settle >= 0
           && options->startups >= 0;
}

// ---------------------------------------------------------------------------
// What the operating system says about a process

double cpuSeconds(const QString &pid = QStringLiteral("self"))
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = file.readAll();
    // The command name may hold spaces: the fields start after its ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 here.
    if (fields.size() < 13)
        return 0.0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Memory {
    double rssMb = 0.0;
    double pssMb = 0.0;
    int threads = 0;
};

Memory memoryOfSelf()
{
    Memory memory;
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "Rss:")
                memory.rssMb = parts[1].toDouble() / 1024.0;
            else if (parts.size() >= 2 && parts[0] == "Pss:")
                memory.pssMb = parts[1].toDouble() / 1024.0;
        }
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                memory.threads = line.mid(8).trimmed().toInt();
        }
    }
    return memory;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double percentile(std::vector<int> values, double fraction)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Runs the event loop for a while, as the program's would run (no polling).
void runEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------------------
// Bare decoding (the child process)

// The receive path's Opus format: 16 kHz mono.
constexpr int kAudioRate = 16000;

long long wallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The crowd's streams, made and paced as the simulated server's crowd makes
// them: video decoded with libavcodec as the receive path opens its decoder
// (one thread, low delay), audio with libopus as the receive path decodes it
// (16 kHz mono), and nothing else. Prints "bare CPU_SECONDS WALL_SECONDS
// FRAMES AUDIO_FRAMES" for the measured part.
int runBare(const Options &options)
{
    Crowd crowd(options.crowd, 1);
    QString error;
    if (!crowd.prepare(&error)) {
        std::fprintf(stderr, "meetingbench --bare: %s\n", qPrintable(error));
        return 1;
    }
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) {
        std::fprintf(stderr, "meetingbench --bare: no H.264 decoder\n");
        return 1;
    }
    std::map<QByteArray, AVCodecContext *> decoders;
    std::map<QByteArray, OpusDecoder *> audioDecoders;
    for (const QByteArray &name : crowd.names()) {
        AVCodecContext *context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            std::fprintf(stderr, "meetingbench --bare: the decoder does not open\n");
            return 1;
        }
        decoders[name] = context;
        int status = 0;
        audioDecoders[name] = opus_decoder_create(kAudioRate, 1, &status);
        if (status != OPUS_OK) {
            std::fprintf(stderr, "meetingbench --bare: the Opus decoder does not open\n");
            return 1;
        }
        crowd.select(name, Wire::KindVideo, true);
        crowd.select(name, Wire::KindAudio, true);
    }
    std::map<QByteArray, bool> keyFrameSeen;
    std::vector<opus_int16> pcm(kAudioRate / 10);
    long long audioFrames = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<std::uint8_t> padded;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    const Clock::time_point measureFrom = begin + std::chrono::seconds(options.settle);
    const Clock::time_point end = measureFrom + std::chrono::seconds(options.seconds);
    bool measuring = false;
    double cpuAtStart = 0.0;
    long long frames = 0;
    while (Clock::now() < end) {
        if (!measuring && Clock::now() >= measureFrom) {
            measuring = true;
            cpuAtStart = cpuSeconds();
            frames = 0;
            audioFrames = 0;
        }
        for (const Crowd::Message &message : crowd.due(wallClockMs())) {
            if (message.type == Wire::Audio && message.payload.size() > static_cast<int>(sizeof(CAudioHead))) {
                const auto speaker = audioDecoders.find(message.sender);
                if (speaker == audioDecoders.end())
                    continue;
                const auto *packet = reinterpret_cast<const unsigned char *>(message.payload.constData()) + sizeof(CAudioHead);
                if (opus_decode(speaker->second, packet, message.payload.size() - static_cast<int>(sizeof(CAudioHead)),
                                pcm.data(), static_cast<int>(pcm.size()), 0)
                    > 0)
                    ++audioFrames;
                continue;
            }
            if (message.type != Wire::Video || message.payload.size() <= static_cast<int>(sizeof(CVideoHead)))
                continue;
            const auto found = decoders.find(message.sender);
            if (found == decoders.end())
                continue;
            // As the receive path: a stream joined mid-way is decoded from
            // its next key frame on.
            CVideoHead head{};
            std::memcpy(&head, message.payload.constData(), sizeof(head));
            if (!keyFrameSeen[message.sender] && !head.key)
                continue;
            keyFrameSeen[message.sender] = true;
            const int size = message.payload.size() - static_cast<int>(sizeof(CVideoHead));
            padded.assign(message.payload.constData() + sizeof(CVideoHead), message.payload.constData() + message.payload.size());
            padded.resize(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = size;
            if (avcodec_send_packet(found->second, packet) == 0) {
                while (avcodec_receive_frame(found->second, frame) == 0) {
                    ++frames;
                    av_frame_unref(frame);
                }
            }
        }
        // As the crowd wakes: a little after each 10 ms step.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 - wallClockMs() % 10 + 1));
    }
    const double cpu = cpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - measureFrom).count();
    for (auto &entry : decoders)
        avcodec_free_context(&entry.second);
    for (auto &entry : audioDecoders)
        opus_decoder_destroy(entry.second);
    av_frame_free(&frame);
    av_packet_free(&packet);
    std::printf("bare %.3f %.3f %lld %lld\n", cpu, wall, frames, audioFrames);
    return 0;
}

// ---------------------------------------------------------------------------
// The PulseAudio null sink

// A PulseAudio daemon of the benchmark's own with a null sink and its
// monitor as the default devices (as scripts/headless.sh starts one for the
// tests); the benchmark's process and the programs it starts talk to it.
class PrivateAudioServer
{
public:
    PrivateAudioServer()
    {
        if (!dir_.isValid())
            return;
        const QString socket = dir_.filePath(QStringLiteral("native"));
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                       QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                       QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=zembrica_null"),
                       QStringLiteral("-L"), QStringLiteral("module-always-sink")});
        if (!daemon_.waitForStarted(5000))
            return;
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        running_ = waitFor([] { return pactl({QStringLiteral("info")}); }, 10s);
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("zembrica_null")});
        pactl({QStringLiteral("set-default-source"), QStringLiteral("zembrica_null.monitor")});
    }
    ~PrivateAudioServer()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    PrivateAudioServer(const PrivateAudioServer &) = delete;
    PrivateAudioServer &operator=(const PrivateAudioServer &) = delete;

    bool running() const { return running_; }

private:
    static bool pactl(const QStringList &arguments)
    {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    bool running_ = false;
};

// ---------------------------------------------------------------------------
// Start-up

// Milliseconds from starting the built program to its login dialog on the
// X server, one per start; empty when a start failed.
std::vector<double> measureStartUps(int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        ProgramFolder folder;
        if (!ProgramFolder::copyBuiltProgram(folder, QStringLiteral(ZEMBRICA_PROGRAM_PATH),
                                             QStringLiteral(ZEMBRICA_LIBRARY_FOLDER))) {
            std::fprintf(stderr, "meetingbench: the program cannot be copied\n");
            return {};
        }
        QElapsedTimer timer;
        timer.start();
        if (!folder.start()) {
            std::fprintf(stderr, "meetingbench: the program does not start\n");
            return {};
        }
        const QString window = XDisplay::waitForWindow(folder.process().processId(),
                                                       QStringLiteral("Zembrica多媒体视频会议系统V"), 30s);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        folder.process().terminate();
        if (!folder.process().waitForFinished(10000))
            folder.process().kill();
        folder.process().waitForFinished(5000);
        if (window.isEmpty()) {
            std::fprintf(stderr, "meetingbench: the login dialog never showed: %s\n", qPrintable(folder.output()));
            return {};
        }
        times.push_back(ms);
    }
    return times;
}

// ---------------------------------------------------------------------------
// The meeting

struct MeetingFigures {
    double cpuShare = 0.0; // of one core
    double xServerShare = 0.0; // of one core: the X server showing the pictures
    double seconds = 0.0;
    Memory peak;
    std::vector<double> tileFps;
    long long drawn = 0;
    long long lostInTransmission = 0;
    long long lostInProcessing = 0;
    std::vector<int> latencies;
    std::size_t speakersHeard = 0; // whose Opus reached the mixing
};

// The tiles' channels, in the crowd's order (valid for the session's life:
// a window's decoder is kept for the whole run).
std::vector<CFFmpgLink *> crowdChannels(const std::vector<QByteArray> &names)
{
    std::vector<CFFmpgLink *> channels;
    for (const QByteArray &name : names) {
        const std::vector<CFFmpgLink *> bound = zembrica->videoBindings().decodersOf(name);
        if (bound.empty())
            return {};
        channels.push_back(bound.front());
    }
    return channels;
}

bool runMeeting(const Options &options, McuSimProcess &server, const MeetingWindowOwner &owner, pid_t xServer,
                MeetingFigures *figures)
{
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    // As the login dialog logs a chairman in.
    zembrica->roomState().chairman = 1;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("主席"),
                             QStringLiteral("secret"), QStringLiteral("1"));
    const bool loggedIn = loginDialog.waitForEvent(ZEvent::RoomListComplete, 1, 20000);
    zembrica->withdrawLoginDialog(&loginDialog);
    if (!loggedIn) {
        std::fprintf(stderr, "meetingbench: the chairman's login failed\n");
        return false;
    }

    // As the room choice enters a room.
    MeetingEntry::createMeetingWindow(*zembrica);
    zembrica->sendSelRoomID(1);
    zembrica->setRoomName(QStringLiteral("大会议室"));
    MeetingEntry::startMeeting(*zembrica, MeetingEntry::VisibleDuringSplash);
    if (!waitFor([] { return zembrica->roomState().mainWindowReady == 1 && zembrica->roomState().userListComplete == 1; }, 30s)) {
        std::fprintf(stderr, "meetingbench: the meeting window did not come up\n");
        return false;
    }
    MainWindow *window = owner.window();
    if (!window) {
        std::fprintf(stderr, "meetingbench: no meeting window\n");
        return false;
    }
    window->OpenTwentyFiveVideo();

    std::vector<QByteArray> names;
    for (int i = 0; i < options.crowd; ++i) {
        char name[Wire::kNameSize] = {};
        GbkText::writeField(name, Wire::kNameSize, Crowd::memberName(i));
        names.push_back(GbkText::readField(name, Wire::kNameSize));
        zembrica->OpenVideoPlayer(name, i);
        zembrica->SendChairmanSelUserData(name, Wire::KindVideo, 1, i);
        // As the user list's microphone icon: heard by the chairman, and
        // the room told.
        zembrica->SendUserListData(name, QStringLiteral("audio"), 1);
    }
    const std::vector<CFFmpgLink *> channels = crowdChannels(names);
    if (channels.size() != names.size()) {
        std::fprintf(stderr, "meetingbench: a crowd member has no tile\n");
        return false;
    }
    for (CFFmpgLink *channel : channels)
        channel->latencyStripe = true;
    if (!waitFor([&] {
            return std::all_of(channels.begin(), channels.end(),
                               [](const CFFmpgLink *channel) { return channel->drawnPictures() > 0; });
        }, 30s)) {
        std::fprintf(stderr, "meetingbench: a tile never drew its stream\n");
        return false;
    }
    runEventLoop(std::chrono::seconds(options.settle));

    // The measured part: the event loop runs as in the program, a timer
    // samples the memory.
    for (CFFmpgLink *channel : channels)
        channel->takeLatencies();
    std::vector<std::int64_t> drawnAtStart;
    for (const CFFmpgLink *channel : channels)
        drawnAtStart.push_back(channel->drawnPictures());
    const long long lostTransmissionAtStart = zembrica->statistics().lostInTransmission.load();
    const long long lostProcessingAtStart = zembrica->statistics().lostInProcessing.load();
    const QString xServerPid = QString::number(xServer);
    QElapsedTimer wall;
    wall.start();
    const double cpuAtStart = cpuSeconds();
    const double xServerAtStart = cpuSeconds(xServerPid);
    QTimer sampler;
    const auto sample = [figures] {
        const Memory now = memoryOfSelf();
        figures->peak.rssMb = std::max(figures->peak.rssMb, now.rssMb);
        figures->peak.pssMb = std::max(figures->peak.pssMb, now.pssMb);
        figures->peak.threads = std::max(figures->peak.threads, now.threads);
    };
    QObject::connect(&sampler, &QTimer::timeout, sample);
    // Reading smaps_rollup walks every mapping of the process: once a second
    // it cost more than half a percent of a core, counted as the program's.
    sampler.start(5000);
    sample();
    runEventLoop(std::chrono::seconds(options.seconds));
    sampler.stop();
    sample();
    figures->cpuShare = cpuSeconds() - cpuAtStart;
    figures->xServerShare = cpuSeconds(xServerPid) - xServerAtStart;
    figures->seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    figures->cpuShare /= figures->seconds;
    figures->xServerShare /= figures->seconds;
    figures->speakersHeard = zembrica->audioRoom().speakerRings().size();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::int64_t drawn = channels[i]->drawnPictures() - drawnAtStart[i];
        figures->drawn += drawn;
        figures->tileFps.push_back(static_cast<double>(drawn) / figures->seconds);
        const std::vector<int> latencies = channels[i]->takeLatencies();
        figures->latencies.insert(figures->latencies.end(), latencies.begin(), latencies.end());
    }
    figures->lostInTransmission = zembrica->statistics().lostInTransmission.load() - lostTransmissionAtStart;
    figures->lostInProcessing = zembrica->statistics().lostInProcessing.load() - lostProcessingAtStart;
    return true;
}

// Bare decoding in a child process, after the meeting (the two never share
// the machine).
bool runBareChild(const Options &options, double *cpuShare, long long *frames, long long *audioFrames)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--bare"), QStringLiteral("--crowd"), QString::number(options.crowd),
                 QStringLiteral("--seconds"), QString::number(options.seconds), QStringLiteral("--settle"),
                 QString::number(std::min(options.settle, 2))});
    const int limitMs = (options.seconds + options.settle + 60) * 1000;
    if (!child.waitForFinished(limitMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished(5000);
        std::fprintf(stderr, "meetingbench: the bare decoding failed\n");
        return false;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 5 || fields[0] != "bare" || fields[2].toDouble() <= 0.0) {
        std::fprintf(stderr, "meetingbench: the bare decoding said nothing\n");
        return false;
    }
    *cpuShare = fields[1].toDouble() / fields[2].toDouble();
    *frames = fields[3].toLongLong();
    *audioFrames = fields[4].toLongLong();
    return true;
}

// ---------------------------------------------------------------------------
// The table

// The rows of the table; a row with a target says whether it was met.
class Table
{
public:
    void row(const QString &what, const QString &ours, const QString &bare = QString(),
             const QString &ratio = QString(), const QString &target = QString())
    {
        std::printf("%-38s %10s %10s %8s   %s\n", qPrintable(what), qPrintable(ours), qPrintable(bare),
                    qPrintable(ratio), qPrintable(target));
    }
    void row(const QString &what, const QString &ours, const QString &bare, const QString &ratio,
             const QString &target, bool met)
    {
        row(what, ours, bare, ratio, target + (met ? QStringLiteral(": met") : QStringLiteral(": MISSED")));
        allMet_ = allMet_ && met;
    }
    bool allMet() const { return allMet_; }

private:
    bool allMet_ = true;
};

QString number(double value, int decimals = 1)
{
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

QString times(double ratio)
{
    return number(ratio, 2) + QStringLiteral("x");
}

struct BareFigures {
    double cpuShare = 0.0;
    long long frames = 0;
    long long audioFrames = 0;
};

// Prints the table; whether every target was met.
bool printTable(const Options &options, const QString &loadAtStart, const MeetingFigures &ours,
                const BareFigures &bare, const std::vector<double> &startUps)
{
    const double ratio = bare.cpuShare > 0.0 ? ours.cpuShare / bare.cpuShare : NAN;
    const double withServer = ours.cpuShare + ours.xServerShare;
    const double withServerRatio = bare.cpuShare > 0.0 ? withServer / bare.cpuShare : NAN;
    const double minFps = ours.tileFps.empty() ? NAN : *std::min_element(ours.tileFps.begin(), ours.tileFps.end());
    const double latencyMedian = percentile(ours.latencies, 0.5);
    const double latency95 = percentile(ours.latencies, 0.95);
    const double startUp = median(startUps);
    const long long dropped = ours.lostInTransmission + ours.lostInProcessing;

    std::printf("\nmeetingbench: the chairman watching and hearing %d participants (352x288, 20 fps, H.264; "
                "Opus 16 kHz) in the 25-tile layout on a 1366x768 X server; %.1f s measured after %d s settling; "
                "load average %s at the start, %s at the end (%d processors)\n\n",
                options.crowd, ours.seconds, options.settle, qPrintable(loadAtStart), qPrintable(loadAverage()),
                QThread::idealThreadCount());
    Table table;
    table.row(QString(), QStringLiteral("ours"), QStringLiteral("bare"), QStringLiteral("ratio"),
              QStringLiteral("target"));
    table.row(QStringLiteral("CPU, % of one core"), number(100.0 * ours.cpuShare), number(100.0 * bare.cpuShare),
              times(ratio), QStringLiteral("<= 1.3x bare and < 100%"), ratio <= 1.3 && ours.cpuShare < 1.0);
    table.row(QStringLiteral("X server CPU, % of one core"), number(100.0 * ours.xServerShare));
    table.row(QStringLiteral("CPU with the X server, % of one core"), number(100.0 * withServer),
              number(100.0 * bare.cpuShare), times(withServerRatio), QStringLiteral("<= 1.6x bare"),
              withServerRatio <= 1.6);
    table.row(QStringLiteral("RSS peak, MB"), number(ours.peak.rssMb), QString(), QString(), QStringLiteral("<= 200"),
              ours.peak.rssMb <= 200.0);
    table.row(QStringLiteral("PSS peak, MB"), number(ours.peak.pssMb), QString(), QString(), QStringLiteral("<= 120"),
              ours.peak.pssMb <= 120.0);
    table.row(QStringLiteral("threads, peak"), QString::number(ours.peak.threads));
    table.row(QStringLiteral("pictures drawn / decoded"), QString::number(ours.drawn), QString::number(bare.frames));
    table.row(QStringLiteral("speakers heard / Opus frames decoded"), QString::number(ours.speakersHeard),
              QString::number(bare.audioFrames));
    table.row(QStringLiteral("per-tile frame rate, minimum"), number(minFps), QString(), QString(),
              QStringLiteral(">= 19"), minFps >= 19.0);
    table.row(QStringLiteral("per-tile frame rate, median"), number(median(ours.tileFps)));
    table.row(QStringLiteral("frames lost (network+queue)"),
              QStringLiteral("%1+%2").arg(ours.lostInTransmission).arg(ours.lostInProcessing), QString(), QString(),
              QStringLiteral("0"), dropped == 0);
    table.row(QStringLiteral("send to draw, median ms"), number(latencyMedian, 0), QString(), QString(),
              QStringLiteral("<= 50"), latencyMedian <= 50.0);
    table.row(QStringLiteral("send to draw, 95th percentile ms"), number(latency95, 0), QString(), QString(),
              QStringLiteral("<= 100"), latency95 <= 100.0);
    table.row(QStringLiteral("latency samples"), QString::number(ours.latencies.size()));
    if (startUps.empty())
        table.row(QStringLiteral("start-up to login dialog, median ms"), QStringLiteral("-"), QString(), QString(),
                  QStringLiteral("not measured"));
    else
        table.row(QStringLiteral("start-up to login dialog, median ms"), number(startUp, 0), QString(), QString(),
                  QStringLiteral("<= 500 (median of %1)").arg(startUps.size()), startUp <= 500.0);
    std::fflush(stdout);
    return table.allMet();
}

int runBenchmark(int argc, char *argv[], const Options &options)
{
    const QString loadAtStart = loadAverage();
    // Before the application object: Qt and SDL go to this X server.
    const PrivateXServer xserver({"1366x768x24"});
    if (!xserver.running()) {
        std::fprintf(stderr, "meetingbench: Xvfb does not start (is it installed?)\n");
        return 1;
    }
    const PrivateAudioServer audio;
    if (!audio.running())
        std::fprintf(stderr, "meetingbench: no PulseAudio null sink: the meeting runs without audio devices\n");

    // As the program starts.
    if (!WindowSystem::prepare()) {
        std::fprintf(stderr, "meetingbench: SDL video: %s\n", SDL_GetError());
        return 1;
    }
    QApplication application(argc, argv);

    const std::vector<double> startUps = measureStartUps(options.startups);
    if (options.startups > 0 && startUps.empty())
        return 1;

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The session's settings and files stay in a folder of the run's own.
    AppPaths::setApplicationFolder(folder.path());
    AppPaths::setDataFolder(folder.path());
    AppPaths::setDocumentsFolder(folder.path());
    Zembrica::setSingleInstancePort(freeTcpPort());

    McuSimProcess server;
    server.setExtraArguments({QStringLiteral("--crowd"), QString::number(options.crowd)});
    if (!server.start(QStringLiteral("keepalive 0\nlimit 1\nuser 主席 secret chairman\nroom 1 大会议室\n"))) {
        std::fprintf(stderr, "meetingbench: the simulated server does not start: %s\n",
                     qPrintable(server.errorText()));
        return 1;
    }

    MeetingFigures ours;
    bool ran = false;
    {
        // The program's order: the session, then the meeting window's owner
        // (freed first); the program's shutdown steps run with the window's
        // part in them.
        Zembrica session;
        if (!audio.running())
            session.audioRoom().setAudioDevices(std::make_unique<SilentAudioDevices>());
        MeetingWindowOwner meetingWindow(*zembrica);
        ran = runMeeting(options, server, meetingWindow, xserver.pid(), &ours);
        ShutdownSequence shutdown;
        session.addShutdownSteps(shutdown, meetingWindow.shutdownHooks());
        shutdown.run();
    }
    server.stop();
    if (!ran)
        return 1;

    BareFigures bare;
    if (!runBareChild(options, &bare.cpuShare, &bare.frames, &bare.audioFrames))
        return 1;
    const bool allMet = printTable(options, loadAtStart, ours, bare, startUps);
    if (!allMet && options.strict) {
        std::fprintf(stderr, "meetingbench: a target was missed (--strict)\n");
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: meetingbench [--crowd N (1-25, default 24)] [--seconds S (default 60)]\n"
                             "                    [--settle S (default 5)] [--startups N (default 5)] [--strict]\n"
                             "                    [--library-log]\n"
                             "--strict: exit with 3 when a figure misses its target\n");
        return 2;
    }
    BenchLibraryLog::quietUnlessAsked(argc, argv);
    if (options.bare)
        return runBare(options);
    return runBenchmark(argc, argv, options);
}
