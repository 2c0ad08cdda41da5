// The chairman for the end-to-end movie test: logs in to the simulated
// server as chairman, enters room 1 and plays what its standard input tells
// it ("play PATH"), streaming it to the room as the movie player does, and
// answers a member's acceptance with the player's settings. It prints
// "entered" once in the room and "state N" at each play state. The sound is
// paced in real time by a stand-in device, so no sound system is needed.
//
//   movie_peer PORT NAME PASSWORD GUARD_PORT
#include "decoder.h"
#include "moviefakes.h"
#include "peerprocess.h"
#include "sessionwindow.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// The session's window hooks: only the settings answer matters here.
class PeerWindow : public QObject, public SessionWindow
{
public:
    explicit PeerWindow(Decoder &decoder)
        : decoder_(decoder)
    {
    }
    void showInformation(const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    void setModeActions(bool) override {}
    void SetUserStatus() override {}
    void OnPlaySound() override {}
    void SendReturnMovieSetting(const char *gbkName) override
    {
        zembrica->sendMovieSettings(gbkName, decoder_.settingsBlock());
    }

private:
    Decoder &decoder_;
};

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Zembrica session;
    if (argc < 5) {
        std::fprintf(stderr, "usage: movie_peer PORT NAME PASSWORD GUARD_PORT\n");
        return 2;
    }
    Zembrica::setSingleInstancePort(std::atoi(argv[4]));
    zembrica->audioRoom().setAudioDevices(std::make_unique<SilentAudioDevices>());

    Decoder decoder(*zembrica->movieSink());
    decoder.audio()->setDevice(
        std::make_unique<FakeMovieAudioDevice>(std::make_shared<FakeMovieAudioDevice::Shared>(), true));
    QObject::connect(&decoder, &Decoder::playStateChanged,
                     [](Decoder::PlayState state) { say("state " + QByteArray::number(static_cast<int>(state))); });
    PeerWindow window(decoder);

    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(argv[1]),
                             QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QStringLiteral("1"));
    zembrica->roomState().chairman = 1;
    PeerRoomEntry entry([&] {
        zembrica->publishMainWindow(&window);
        zembrica->meeting().hasMoviePlayer = true;
        say("entered");
    });

    PeerInput input(app, [&decoder](const QByteArray &line) {
        if (line.startsWith("play "))
            decoder.decoderFile(QString::fromUtf8(line.mid(5)), QStringLiteral("video"));
    });

    const int status = app.exec();
    decoder.stopVideo();
    zembrica->withdrawMainWindow(&window);
    zembrica->CloseSocket();
    return status;
}
