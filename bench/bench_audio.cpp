// Audio chain costs and latency, printed in one run:
//  - the mixing thread's work per 60 ms period for 1, 8 and 25 speakers,
//    beside the bare Opus decoding of the same packets (receive thread);
//  - echo cancellation plus noise suppression per 10 ms block;
//  - the latency the pipeline adds from capture to packet and from packet
//    to output, beside the frame size (the physical floor).
// --library-log lets the libraries print their own notes.
#include "CAEC.h"
#include "CAECM.h"
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audiomixer.h"
#include "audiooutput.h"
#include "librarylog.h"
#include "opusencoder.h"
#include "speakerrings.h"
#include "webrtclegacy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives fractional microseconds from the steady clock, so a change of the system time during a run
// cannot distort a result.
double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Builds a voice-like signal at 16 kHz from harmonics and smoothed noise. The generator is seeded
// from the argument, so the same seed gives the same samples and runs stay comparable.
std::vector<std::int16_t> voice(int samples, int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed));
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    double low = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 16000.0;
        // A one-pole low-pass: nine tenths of the previous value plus one tenth of fresh noise,
        // which takes the hiss out of the noise part.
        low = 0.9 * low + 0.1 * noise(random);
        // The seed sets the speaker's pitch: seed 3 is centred on 180 Hz, with a term of up to 15
        // Hz either way that repeats twice a second.
        const double pitch = 120.0 + 20.0 * seed + 15.0 * std::sin(2.0 * M_PI * 2.0 * t);
        double v = 0.0;
        // Six harmonics weighted 1/h add up to at most 2.45, so the voiced part stays within 7350
        // and leaves ample room below 32767 for the noise.
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * pitch * h * t) / h;
        out[i] = static_cast<std::int16_t>(3000.0 * v + 2000.0 * low);
    }
    return out;
}

// Takes the place of real outputs. Each sink reads one sample into sum, so the mixer's results are
// used while the sink itself costs almost nothing.
struct NullSinks : AudioMixSinks {
    long sum = 0;
    void echoReference(const std::int16_t *f) override { sum += f[0]; }
    void play(const std::int16_t *f) override { sum += f[1]; }
    void captions(const std::int16_t *f) override { sum += f[2]; }
    void record(int, const std::int16_t *f) override { sum += f[3]; }
};

// Packets of `periods` frames for one speaker.
std::vector<std::vector<unsigned char>> packetsFor(int speaker, int periods)
{
    // One encoder serves all periods in order, because Opus carries state from frame to frame.
    COpusEncoder encoder;
    encoder.init();
    const auto pcm = voice(periods * AudioFormat::kFrameSamples, speaker);
    std::vector<std::vector<unsigned char>> packets;
    unsigned char scratch[COpusEncoder::kMaxPacketBytes];
    for (int p = 0; p < periods; ++p) {
        const int n = encoder.encode(pcm.data() + p * AudioFormat::kFrameSamples, scratch);
        // A failed encode returns a negative count and is stored as an empty packet, so index p
        // still belongs to period p.
        packets.emplace_back(scratch, scratch + std::max(n, 0));
    }
    return packets;
}

// For each speaker count, decodes one packet per speaker and then mixes one period, with separate
// sums for the two. Encoding is done beforehand and enters neither.
void benchMixing()
{
    std::printf("Mixing thread, per 60 ms period (one core = 60000 us)\n");
    std::printf("  %-9s %14s %10s %18s %18s\n", "speakers", "mix us", "% core", "decode us (recv)", "decode+mix % core");
    constexpr int kPeriods = 300;
    for (int speakers : {1, 8, 25}) {
        std::vector<std::vector<std::vector<unsigned char>>> packets;
        for (int s = 0; s < speakers; ++s)
            packets.push_back(packetsFor(s, kPeriods));
        SpeakerRings rings;
        // The rings are created before the loop, so their set-up is not timed and find() meets
        // existing ones. Speaker 0 has id 100.
        for (int s = 0; s < speakers; ++s)
            rings.ring(s + 100);
        std::int16_t mix[AudioFormat::kFrameSamples];
        NullSinks sinks;
        double decodeUs = 0.0;
        double mixUs = 0.0;
        std::int16_t pcm[AudioFormat::kFrameSamples];
        for (int p = 0; p < kPeriods; ++p) {
            for (int s = 0; s < speakers; ++s) {
                CAudioBuffer *ring = rings.find(s + 100);
                const auto &packet = packets[s][p];
                // Only the decode is timed here; the write into the ring counts for neither sum.
                // The write takes bytes, hence n * 2 for 16-bit samples.
                const auto start = Clock::now();
                const int n = ring->Decode(packet.data(), static_cast<int>(packet.size()), pcm);
                decodeUs += microsecondsSince(start);
                if (n > 0)
                    ring->Write(reinterpret_cast<const char *>(pcm), n * 2);
            }
            const auto start = Clock::now();
            mixAudioPeriod(rings, 1, mix, sinks);
            mixUs += microsecondsSince(start);
        }
        // Dividing microseconds by 600 gives percent of a 60000 us period: 1200 us is 2 %.
        const double mixPerPeriod = mixUs / kPeriods;
        const double decodePerPeriod = decodeUs / kPeriods;
        std::printf("  %-9d %14.1f %9.3f%% %18.1f %17.2f%%\n", speakers, mixPerPeriod, mixPerPeriod / 600.0,
                    decodePerPeriod, (mixPerPeriod + decodePerPeriod) / 600.0);
        // Makes the sum observable, so that the compiler cannot drop the work behind it. At worst
        // it prints one space.
        if (sinks.sum == 42)
            std::printf(" ");
    }
}

struct Costs {
    double aecBlockUs = 0.0;
    double aecmBlockUs = 0.0;
    double nsBlockUs = 0.0;
    double encodeFrameUs = 0.0;
    double decodeFrameUs = 0.0;
};

// Times each stage over the same 30 s of synthetic speech, prints the figures and returns them for
// latency().
Costs benchProcessing()
{
    Costs costs;
    constexpr int kBlocks = 3000; // 30 s
    const auto far = voice(kBlocks * AudioFormat::kBlockSamples, 1);
    const auto near = voice(kBlocks * AudioFormat::kBlockSamples, 2);
    std::vector<std::int16_t> out(near.size());

    CAEC aec;
    auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        const int at = b * AudioFormat::kBlockSamples;
        // The far-end block goes in before the near-end block of the same period, so the canceller
        // has its reference when it processes the capture.
        aec.Echo_playback(far.data() + at);
        aec.Echo_capture(near.data() + at, out.data() + at);
    }
    costs.aecBlockUs = microsecondsSince(start) / kBlocks;

    CAECM aecm;
    start = Clock::now();
    // The mobile canceller takes whole 60 ms frames, so 500 calls cover the 3000 blocks. The total
    // is still divided by kBlocks, which keeps the figure comparable with the full canceller's.
    for (int f = 0; f < kBlocks / 6; ++f) {
        const int at = f * AudioFormat::kFrameSamples;
        aecm.Echo_playback_M(far.data() + at);
        aecm.Echo_capture_M(near.data() + at, out.data() + at, 100);
    }
    costs.aecmBlockUs = microsecondsSince(start) / kBlocks;

    NoiseSuppressor ns;
    start = Clock::now();
    for (int b = 0; b < kBlocks; ++b)
        ns.process(near.data() + b * AudioFormat::kBlockSamples, out.data() + b * AudioFormat::kBlockSamples);
    costs.nsBlockUs = microsecondsSince(start) / kBlocks;

    COpusEncoder encoder;
    encoder.init();
    CAudioBuffer ring(6);
    unsigned char scratch[COpusEncoder::kMaxPacketBytes];
    std::int16_t pcm[AudioFormat::kFrameSamples];
    double encodeUs = 0.0, decodeUs = 0.0;
    const int frames = kBlocks / 6;
    for (int f = 0; f < frames; ++f) {
        // Encode and decode alternate on the same frame, each with its own clock start, so neither
        // sum contains the other.
        auto t = Clock::now();
        const int n = encoder.encode(near.data() + f * AudioFormat::kFrameSamples, scratch);
        encodeUs += microsecondsSince(t);
        t = Clock::now();
        ring.Decode(scratch, n, pcm);
        decodeUs += microsecondsSince(t);
    }
    costs.encodeFrameUs = encodeUs / frames;
    costs.decodeFrameUs = decodeUs / frames;

    std::printf("\nEcho cancellation + noise suppression, per 10 ms block (one core = 10000 us)\n");
    // Dividing by 100 gives percent of a 10000 us block: 250 us is 2.5 %.
    std::printf("  full canceller (far + near + suppressor)   %8.1f us  %6.2f%% core\n", costs.aecBlockUs,
                costs.aecBlockUs / 100.0);
    std::printf("  mobile canceller (far + near + suppressor) %8.1f us  %6.2f%% core\n", costs.aecmBlockUs,
                costs.aecmBlockUs / 100.0);
    std::printf("  noise suppressor alone                     %8.1f us\n", costs.nsBlockUs);
    std::printf("  Opus encode / decode per 60 ms frame       %8.1f / %.1f us\n", costs.encodeFrameUs,
                costs.decodeFrameUs);
    return costs;
}

// Calculates the delays from the measured costs and fixed buffer times; nothing is timed here.
void latency(const Costs &costs)
{
    // Capture to packet: the first sample of a frame waits until the frame
    // is full (60 ms: the floor any 60 ms codec frame has); the pipeline adds
    // the cancellers and the encoder on the completed frame.
    const double frameMs = 60.0;
    // A frame holds six 10 ms blocks, so the block cost counts six times and the encoder once: 200
    // us and 800 us give 2000 us, or 2 ms.
    const double captureAddedMs = (costs.aecBlockUs * 6 + costs.encodeFrameUs) / 1000.0;
    // Packet to output: the decode, then the wait for the next mixing period
    // (0 to 60 ms, 30 on average: the mixer runs on its own clock), then the
    // output buffer (7680 bytes = 240 ms with the full canceller, 15360 bytes
    // = 480 ms with the mobile one) when the device keeps it full.
    const double decodeMs = costs.decodeFrameUs / 1000.0;
    const double periodWaitMeanMs = 30.0, periodWaitMaxMs = 60.0;
    const double outputBufferMs = 240.0, outputBufferMobileMs = 480.0;
    std::printf("\nLatency added by the pipeline (frame size %.0f ms is the floor)\n", frameMs);
    std::printf("  capture -> packet: frame %.0f ms + processing %.2f ms = %.2f ms (added %.2f ms)\n", frameMs,
                captureAddedMs, frameMs + captureAddedMs, captureAddedMs);
    // With a decode of 0.5 ms this prints a mean of 270.5 ms and a maximum of 300.5 ms.
    std::printf("  packet -> output:  decode %.2f ms + mixing-period wait %.0f (max %.0f) ms + output buffer %.0f ms"
                " = %.1f ms mean, %.1f ms max\n",
                decodeMs, periodWaitMeanMs, periodWaitMaxMs, outputBufferMs,
                decodeMs + periodWaitMeanMs + outputBufferMs, decodeMs + periodWaitMaxMs + outputBufferMs);
    std::printf("  packet -> output with the mobile canceller's buffer: %.1f ms max\n",
                decodeMs + periodWaitMaxMs + outputBufferMobileMs);
    std::printf("  target: added <= frame + output buffer = %.0f ms (full) / %.0f ms (mobile)\n",
                frameMs + outputBufferMs, frameMs + outputBufferMobileMs);
}

// What the mixing thread does with a period's frame here: play it.
struct SpeakerSink : NullSinks {
    // Keeps only a reference, so the output must outlive the sink. Apart from play, the sinks are
    // inherited and just add to sum.
    explicit SpeakerSink(audiooutput &speaker) : speaker_(speaker) {}
    void play(const std::int16_t *f) override
    {
        speaker_.writeFrame(reinterpret_cast<const char *>(f), AudioFormat::kFrameBytes);
        speaker_.level = audiooutput::GetMaxWaveOut(f);
    }
    audiooutput &speaker_;
};

// With a real output device: the speech output's queue in front of each
// frame, sampled while a mixing loop paced like the session's plays a remote
// speaker for 3 s.
void measuredOutputQueue()
{
    SystemAudioDevices devices;
    if (!devices.hasOutput()) {
        std::printf("  (no output device: the output queue is not measured)\n");
        return;
    }
    // Declared after devices, which it is given, and therefore destroyed before it.
    audiooutput speaker(devices);
    speaker.setEchoCancellerModel(0);
    speaker.initializeAudio();
    SpeakerRings rings;
    // The ring is created before the mixing thread starts; from then on this thread writes to it
    // while the other mixes from it.
    CAudioBuffer *ring = rings.ring(2);
    const auto speech = voice(AudioFormat::kFrameSamples, 3);
    std::atomic<bool> stop{false};
    // The thread captures locals by reference, so it must be joined before this function returns.
    std::thread mixer([&] {
        SpeakerSink sink(speaker);
        CAudioDelay pacer;
        std::int16_t mix[AudioFormat::kFrameSamples];
        while (!stop) {
            // Delay is called again for as long as it returns true, and the stop flag is checked
            // between calls, so the end of the run need not wait for a full period.
            while (pacer.Delay(60)) {
                if (stop)
                    return;
            }
            mixAudioPeriod(rings, 1, mix, sink);
        }
    });
    QElapsedTimer timer;
    timer.start();
    double sumMs = 0.0, maxMs = 0.0;
    int samples = 0;
    while (timer.elapsed() < 3000) {
        // Refills only when less than one frame is queued, so the speaker never runs far ahead of
        // the mixer and the ring adds no growing backlog.
        if (ring->queuedBytes() < AudioFormat::kFrameBytes)
            ring->Write(reinterpret_cast<const char *>(speech.data()), AudioFormat::kFrameBytes);
        // No event loop runs during this function, so pending Qt events are handled by hand here.
        QCoreApplication::processEvents();
        if (timer.elapsed() > 1000) { // after the start-up fill
            // 16000 samples of two bytes make 32 bytes per millisecond, so 7680 buffered bytes
            // count as 240 ms.
            const double ms = speaker.bufferedBytes() / 32.0;
            sumMs += ms;
            maxMs = std::max(maxMs, ms);
            ++samples;
        }
        QThread::msleep(5);
    }
    // The flag must be set before the join, or the mixing loop would never end.
    stop = true;
    mixer.join();
    // The mean falls back to 0 when no sample was taken, which avoids a division by zero.
    std::printf("  measured speech output queue (buffer %d bytes): mean %.1f ms, max %.1f ms\n",
                speaker.bufferSizeBytes(), samples ? sumMs / samples : 0.0, maxMs);
}

} // namespace

// The application object is created before the benchmarks because the last one processes Qt
// events. latency() needs the costs from benchProcessing, so that runs first.
int main(int argc, char **argv)
{
    BenchLibraryLog::quietUnlessAsked(argc, argv);
    QCoreApplication app(argc, argv);
    benchMixing();
    const Costs costs = benchProcessing();
    latency(costs);
    measuredOutputQueue();
    return 0;
}
