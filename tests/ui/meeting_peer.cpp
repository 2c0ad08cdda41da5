// A second participant with a whole meeting window, in its own process, for
// the meeting tests: it logs in to the simulated server, enters room 1 and
// shows its window (offscreen), which reconnects by itself after a loss.
// Its microphone is a tone written into the microphone path. Lines on
// standard input:
//   netcam URL    open the network camera (as the network camera dialog does)
// Every 200 ms it prints "gate N": the server's audio send gate (1 open).
//
//   meeting_peer PORT NAME PASSWORD ROLE GUARD_PORT DATA_FOLDER
#include "apppaths.h"
#include "audioinput.h"
#include "ffmpeglink.h"
#include "mainwindow.h"
#include "pcmconverter.h"
#include "peerprocess.h"
#include "zembrica.h"

#include <QApplication>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "usage: meeting_peer PORT NAME PASSWORD ROLE GUARD_PORT DATA_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[6]);
    AppPaths::setApplicationFolder(folder);
    AppPaths::setDataFolder(folder);
    AppPaths::setDocumentsFolder(folder);
    Zembrica session;
    Zembrica::setSingleInstancePort(std::atoi(argv[5]));
    const QString role = QString::fromLocal8Bit(argv[4]);
    zembrica->roomState().chairman = role == QStringLiteral("1") ? 1 : 0;
    zembrica->setLoginPassword(QString::fromLocal8Bit(argv[3]));
    zembrica->audioRoom().echoCancellers().isAEC = 0;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(argv[1]),
                             QString::fromLocal8Bit(argv[2]), zembrica->loginPassword(), role);

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AudioInfo> microphone;
    PeerRoomEntry entry([&] {
        zembrica->roomState().roomId = 1;
        window = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window.get());
        // As the meeting entry does: the mixing thread plays the room.
        zembrica->InitPlayer();
        // The tone takes the device's place.
        zembrica->audioRoom().closeMicrophone();
        microphone = std::make_unique<AudioInfo>(zembrica->audioSession(), PcmConverter::conferenceFormat(), nullptr);
        microphone->start();
        std::printf("entered\n");
        std::fflush(stdout);
    });

    long long sample = 0;
    std::vector<std::int16_t> chunk(AudioFormat::kFrameSamples);
    QTimer speak;
    QObject::connect(&speak, &QTimer::timeout, [&] {
        if (!microphone)
            return;
        for (auto &s : chunk)
            s = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(sample++) / 16000.0));
        microphone->write(reinterpret_cast<const char *>(chunk.data()), AudioFormat::kFrameBytes);
    });
    speak.start(60);

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        std::printf("gate %d\n", zembrica->mediaChannels().videoLink().sendAudio.load());
        std::fflush(stdout);
    });
    report.start(200);

    PeerInput input(app, [](const QByteArray &line) {
        if (line.startsWith("netcam "))
            zembrica->cameras().networkCamera().open(line.mid(7));
    });
    const int status = app.exec();
    microphone.reset();
    if (window)
        zembrica->withdrawMainWindow(window.get());
    window.reset();
    return status;
}
