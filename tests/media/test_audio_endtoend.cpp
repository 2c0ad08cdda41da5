// The room's audio through real devices (a PulseAudio null sink). Two
// clients through the simulated server hear each other: each speaks a tone
// through its microphone path, the server relays the Opus messages, and
// each client's mixing thread plays the other's voice to the null sink.
// This process is one client; tests/media/audio_peer.cpp is the other. And
// the mixing thread alone plays a remote speaker to the loudspeaker.
#include "audiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "eventrecorder.h"
#include "fakeaudiosession.h"
#include "ffmpeglink.h"
#include "freeport.h"
#include "mcusimprocess.h"
#include "pcmconverter.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(AudioEndToEnd, TwoClientsThroughTheServerHearEachOther)
{
    if (!SystemAudioDevices().hasOutput())
        GTEST_SKIP() << "no audio output device";
    McuSimProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("user alice a\nuser bob b\nroom 1 大厅\n")))
        << server.errorText().toStdString();

    // This client: alice.
    Zembrica::setSingleInstancePort(freeTcpPort());
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    zembrica->audioRoom().echoCancellers().isAEC = 0;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("a"), QStringLiteral("0"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->sendSelRoomID(1);
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom));
    // The server sends only what was selected.
    char bob[Wire::kNameSize] = "bob";
    zembrica->selectPlayer(bob, Wire::KindAudio);
    // The server's "start sending audio" request is not part of this test.
    zembrica->mediaChannels().videoLink().sendAudio = 1;
    zembrica->audioRoom().setAudioDevices(std::make_unique<SystemAudioDevices>());
    zembrica->audioRoom().openAudioOutputs();
    audiooutput &speaker = *zembrica->audioRoom().output(0);
    zembrica->InitPlayer();
    AudioInfo microphone(zembrica->audioSession(), PcmConverter::conferenceFormat(), nullptr);
    microphone.start();

    // The other client: bob, in his own process.
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(AUDIO_PEER_PATH),
               {server.portText(), QStringLiteral("bob"), QStringLiteral("b"), QStringLiteral("660"),
                QString::number(freeTcpPort()), QStringLiteral("alice")});
    ASSERT_TRUE(peer.waitForStarted());

    long long sample = 0;
    std::vector<std::int16_t> frame(AudioFormat::kFrameSamples);
    QByteArray peerOutput;
    int aliceHeard = 0;
    auto bobHeardAlice = [&peerOutput] {
        // A report line "heard PEAK RINGS" with a loud peak and one remote ring.
        for (const QByteArray &line : peerOutput.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "heard" && parts[1].toInt() > 3000 && parts[2].toInt() == 1)
                return true;
        }
        return false;
    };
    QElapsedTimer speakingClock;
    speakingClock.start();
    const bool bothHeard = waitFor(
        [&] {
            // Speak in real time: one frame per 60 ms of the test's clock.
            while (sample < speakingClock.elapsed() * 16) {
                for (auto &s : frame)
                    s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(sample++) / 16000.0));
                microphone.write(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
            }
            peerOutput += peer.readAllStandardOutput();
            aliceHeard = std::max(aliceHeard, speaker.level.load());
            return aliceHeard > 3000 && bobHeardAlice();
        },
        std::chrono::milliseconds(20000));

    EXPECT_TRUE(bothHeard) << "alice heard peak " << aliceHeard << "; bob said:\n" << peerOutput.toStdString();
    // Both directions went through the server as audio messages.
    const auto relayed = server.frames(Wire::Audio);
    bool fromAlice = false, fromBob = false;
    for (const auto &f : relayed) {
        fromAlice |= f.connection == 1;
        fromBob |= f.connection == 2;
    }
    EXPECT_TRUE(fromAlice);
    EXPECT_TRUE(fromBob);

    peer.terminate();
    peer.waitForFinished(3000);
    zembrica->CloseSocket();
    zembrica->withdrawLoginDialog(&loginDialog);
}

TEST(MixingThread, RemoteSpeechReachesTheLoudspeaker)
{
    // A tone queued in a remote speaker's ring is played by the mixing
    // thread to the null sink and heard again on the sink's monitor.
    auto devices = std::make_unique<SystemAudioDevices>();
    if (!devices->hasOutput() || !devices->hasInput())
        GTEST_SKIP() << "no audio devices";
    zembrica->audioRoom().echoCancellers().aecModel = 0;
    zembrica->audioRoom().echoCancellers().isAEC = 0;
    zembrica->streamSettings().sendAudio = 1;
    zembrica->roomState().ownUserId = 1;
    AudioDevices &system = *devices;
    zembrica->audioRoom().setAudioDevices(std::move(devices));
    zembrica->audioRoom().openAudioOutputs();
    audiooutput &speaker = *zembrica->audioRoom().output(0);
    FakeAudioSession listener;
    auidoinput monitor(system, listener);
    ASSERT_EQ(monitor.initializeAudio(), 1);
    int loudestHeard = 0;

    CAudioBuffer *ring = zembrica->audioRoom().speakerRings().ring(2);
    zembrica->InitPlayer();
    std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
    for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
        tone[i] = static_cast<std::int16_t>(10000 * std::sin(2.0 * M_PI * 440.0 * i / 16000.0));
    const bool heard = waitFor([&] {
        if (ring->queuedBytes() < 2 * AudioFormat::kFrameBytes)
            ring->Write(reinterpret_cast<const char *>(tone.data()), AudioFormat::kFrameBytes);
        for (const auto &frame : listener.sent())
            loudestHeard = std::max(loudestHeard, AudioInfo::GetMaxWaveIn(frame.data()));
        return loudestHeard > 3000;
    });
    EXPECT_TRUE(heard) << "loudest sample on the monitor: " << loudestHeard;
    EXPECT_GT(speaker.level, 9000);
    zembrica->CloseSocket();
}

} // namespace
