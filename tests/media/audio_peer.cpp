// A second conference client for the end-to-end audio test: it logs in to
// the simulated server, enters room 1, speaks a tone through the real
// microphone path (synthetic samples instead of a device) and plays what it
// receives through the mixing thread to the default output. Each second it
// prints "heard PEAK RINGS": the loudest sample the mixing thread played and
// how many remote speakers it has rings for.
//
//   audio_peer PORT NAME PASSWORD TONE_HZ GUARD_PORT LISTEN_TO
#include "audiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "ffmpeglink.h"
#include "pcmconverter.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Zembrica session;
    if (argc < 7) {
        std::fprintf(stderr, "usage: audio_peer PORT NAME PASSWORD TONE_HZ GUARD_PORT LISTEN_TO\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    const double toneHz = std::atof(argv[4]);
    Zembrica::setSingleInstancePort(std::atoi(argv[5]));
    char listenTo[Wire::kNameSize] = {};
    std::snprintf(listenTo, sizeof(listenTo), "%s", argv[6]);

    zembrica->audioRoom().echoCancellers().isAEC = 0;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), port, name, password, QStringLiteral("0"));

    // The session opens the system's devices; the microphone is the tone below.
    zembrica->audioRoom().openAudioOutputs();
    audiooutput &speaker = *zembrica->audioRoom().output(0);
    AudioInfo microphone(zembrica->audioSession(), PcmConverter::conferenceFormat(), nullptr);
    microphone.start();

    bool entered = false;
    long long sample = 0;
    std::vector<std::int16_t> chunk(AudioFormat::kFrameSamples);
    int maxHeard = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!entered) {
            if (zembrica->roomListSnapshot().empty())
                return;
            zembrica->sendSelRoomID(1);
            // The server sends only what was selected.
            zembrica->selectPlayer(listenTo, Wire::KindAudio);
            // The server's "start sending audio" request is not simulated.
            zembrica->mediaChannels().videoLink().sendAudio = 1;
            zembrica->InitPlayer();
            entered = true;
            std::printf("entered\n");
            std::fflush(stdout);
        }
        for (auto &s : chunk)
            s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * toneHz * double(sample++) / 16000.0));
        microphone.write(reinterpret_cast<const char *>(chunk.data()), AudioFormat::kFrameBytes);
        maxHeard = std::max(maxHeard, speaker.level.load());
    });
    tick.start(60);

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::size_t rings = 0;
        {
            zembrica->audioRoom().speakerRings().forEach(
                [&rings](int userId, CAudioBuffer *) { rings += userId != zembrica->roomState().ownUserId ? 1 : 0; });
        }
        std::printf("heard %d %zu\n", maxHeard, rings);
        std::fflush(stdout);
    });
    report.start(1000);

    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { zembrica->CloseSocket(); });
    const int status = app.exec();
    zembrica->audioRoom().closeAudioDevices();
    return status;
}
