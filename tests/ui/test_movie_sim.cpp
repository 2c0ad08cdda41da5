// The movie stream end to end: a chairman (tests/ui/movie_peer.cpp, its own
// process) plays a file made with ffmpeg to the room of the simulated
// server; this process is a member whose meeting window asks, consents and
// shows the received movie. What the member decodes is compared with the
// file decoded alone. Under X (CI runs ctest under xvfb-run) the received
// movie window is drawn by SDL and left as "receivedmovie.png" in the
// working folder.
#include "apppaths.h"
#include "eventrecorder.h"
#include "gbktext.h"
#include "freeport.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "moviesource.h"
#include "playmoviedialog.h"
#include "receivemoviedata.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using namespace moviesource;

namespace {

// Chosen before the application object exists: X when there is a display.
const bool kHasDisplay = [] {
    const char *display = std::getenv("DISPLAY");
    if (display && *display) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    return false;
}();

QString fixture(const char *name)
{
    return QStringLiteral(MOVIE_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

class Peer
{
public:
    bool start(const QString &port)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(MOVIE_PEER_PATH), {port, QStringLiteral("100boss"), QStringLiteral("b"),
                                                        QString::number(freeTcpPort())});
        return process_.waitForStarted();
    }
    ~Peer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    void play(const QString &file) { process_.write("play " + file.toUtf8() + "\n"); }
    int count(const QByteArray &line)
    {
        output_ += process_.readAllStandardOutput();
        return output_.split('\n').count(line);
    }

private:
    QProcess process_;
    QByteArray output_;
};

// The distinct grey levels of a label's picture on screen.
int distinctLevels(QWidget *widget)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(widget->winId()).toImage();
    std::vector<bool> seen(256, false);
    int count = 0;
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = 0; x < shot.width(); x += 4) {
            const int level = qGray(shot.pixel(x, y));
            count += seen[level] ? 0 : 1;
            seen[level] = true;
        }
    }
    return count;
}

// The member logs in and enters room 1 as the room choice brings him: the
// room first, then his window, shown.
std::unique_ptr<MainWindow> memberEnters(const McuSimProcess &server)
{
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("200ann"),
                             QStringLiteral("a"), QStringLiteral("0"));
    const bool listed = loginDialog.waitForEvent(ZEvent::RoomListComplete);
    zembrica->withdrawLoginDialog(&loginDialog);
    if (!listed)
        return nullptr;
    zembrica->setRoomName(QStringLiteral("大厅"));
    zembrica->sendSelRoomID(1);
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    window->FinishSplash();
    return window;
}

// A room of the simulated server with the chairman 100boss and the member
// 200ann, this process.
class MovieEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppPaths::setApplicationFolder(folder.path());
        AppPaths::setDataFolder(folder.path());
        Zembrica::setSingleInstancePort(freeTcpPort());
        ASSERT_TRUE(server.start(QStringLiteral("user 200ann a\nuser 100boss b\nroom 1 大厅\nkeepalive 0\n")))
            << server.errorText().toStdString();
    }

    QTemporaryDir folder;
    McuSimProcess server;
};

} // namespace

TEST_F(MovieEndToEnd, AChairmansMovieReachesTheMemberWhoConsentsAsTheFileHasIt)
{
    const bool drawing = kHasDisplay && QGuiApplication::platformName() == QStringLiteral("xcb");
    if (drawing)
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    // What the member decodes, in order.
    std::mutex mutex;
    std::vector<std::uint64_t> shown;
    std::vector<std::vector<std::int16_t>> played;
    zembrica->movie().receiver().pictureObserver = [&](const AVFrame *frame) {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(pictureDigest(frame));
    };
    zembrica->movie().receiver().soundObserver = [&](const std::int16_t *samples, int frames) {
        std::lock_guard<std::mutex> lock(mutex);
        played.emplace_back(samples, samples + frames * 2);
    };
    // The session outlives the test: its receiving threads end before what
    // they report into goes, also when an assertion leaves early.
    const auto stopReceiving = qScopeGuard([] { zembrica->movie().receiver().stop(); });

    // The member enters the room and its window opens.
    std::unique_ptr<MainWindow> window = memberEnters(server);
    ASSERT_NE(window, nullptr);
    ModalWatcher watcher(QStringLiteral("是"));

    // The chairman enters and plays the movie: the member is asked, consents
    // and the received movie opens.
    Peer chairman;
    ASSERT_TRUE(chairman.start(server.portText()));
    ASSERT_TRUE(waitFor([&] { return chairman.count("entered") == 1; }, 10s));
    const QString file = fixture("av.mp4");
    chairman.play(file);
    ASSERT_TRUE(waitFor([&] { return window->playMovieDialog() != nullptr; }, 10s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否同意 100boss 的流媒体播放")});
    ASSERT_TRUE(server.waitForFrames(Wire::MovieAnswer, 1));
    ASSERT_TRUE(waitFor([] { return zembrica->movie().receiver().hasVideoDecoder(); }, 5s));

    // Played twice more, each to its end, and once again: the whole plays
    // reach the member from their first packet (the window is open, the
    // consent goes at once), and the last play flushes what the decoder and
    // the sound backlog still hold of the one before.
    for (int play = 0; play < 2; ++play) {
        const int finished = chairman.count("state 3");
        chairman.play(file);
        ASSERT_TRUE(waitFor([&] { return chairman.count("state 3") > finished; }, 15s));
        if (drawing && play == 1) {
            // The movie was in the window: save it for a person to look at.
            CPlayMovieDialog *received = window->playMovieDialog();
            ASSERT_NE(received, nullptr);
            EXPECT_GT(distinctLevels(received->movieLabel()), 20) << "the received movie window shows no picture";
            QGuiApplication::primaryScreen()->grabWindow(received->winId()).save(QStringLiteral("receivedmovie.png"));
        }
    }
    chairman.play(file);

    const std::vector<std::uint64_t> pictures = referencePictures(file);
    const std::vector<std::vector<std::int16_t>> sound = referenceSoundFrames(file);
    ASSERT_FALSE(pictures.empty());
    ASSERT_GT(sound.size(), 20u);
    // One whole play: every picture of the file, then the next play's first.
    std::vector<std::uint64_t> wholePictures = pictures;
    wholePictures.push_back(pictures.front());
    auto playShown = [&] { return std::search(shown.begin(), shown.end(), wholePictures.begin(), wholePictures.end()); };
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return playShown() != shown.end();
        },
        15s))
        << "no whole play was shown as the file has it";
    // The sound of one whole play, as the file has it: from the second
    // packet on (the first carries a decoder note that does not travel), to
    // within the last three (the chairman's player ends with its picture,
    // and sound decoded past the last picture is not played or sent). The
    // member's decoder starts wherever the room's stream was when the
    // settings reached it and keeps its running state across plays, so its
    // samples may differ from a decoding from the first packet by a few
    // steps of the last bit (up to 7 seen at a play's start, -72 dB); a
    // lost, doubled or wrongly decoded packet differs by hundreds.
    auto sameSound = [](const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 16)
                return false;
        return true;
    };
    const int wholePlay = static_cast<int>(sound.size()) - 1 - 3;
    auto longestRun = [&] {
        int best = 0;
        for (std::size_t start = 0; start < played.size(); ++start) {
            int run = 0;
            while (start + run < played.size() && 1 + run < sound.size() && sameSound(played[start + run], sound[1 + run]))
                ++run;
            best = std::max(best, run);
        }
        return best;
    };
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return longestRun() >= wholePlay;
        },
        15s))
        << "the member's sound differs from the file's";

    std::lock_guard<std::mutex> lock(mutex);
    const auto found = playShown();
    ASSERT_NE(found, shown.end());
    const std::vector<std::uint64_t> onePlay(found, found + static_cast<std::ptrdiff_t>(pictures.size()));
    EXPECT_EQ(onePlay.size(), pictures.size()) << "frame count";
    EXPECT_EQ(onePlay.front(), pictures.front()) << "first frame";
    EXPECT_EQ(onePlay.back(), pictures.back()) << "last frame";
    window.reset();
}

// A member who comes in while the chairman's movie plays: the chairman offers
// it to him by his name, he is asked (also when the offer came before his
// window was up), consents, and the movie reaches him from the chairman.
TEST_F(MovieEndToEnd, ANewcomerWhoConsentsWhileTheMoviePlaysGetsIt)
{
    std::atomic<int> pictures{0};
    zembrica->movie().receiver().pictureObserver = [&](const AVFrame *) { ++pictures; };
    const auto stopReceiving = qScopeGuard([] { zembrica->movie().receiver().stop(); });

    // The chairman is alone in the room and plays a minute-long movie.
    Peer chairman;
    ASSERT_TRUE(chairman.start(server.portText()));
    ASSERT_TRUE(waitFor([&] { return chairman.count("entered") == 1; }, 10s));
    chairman.play(fixture("long.mp4"));
    ASSERT_TRUE(server.waitForFrames(Wire::MovieVideo, 5, 10s));

    // The member comes in; the offer may reach him before his window is there.
    std::unique_ptr<MainWindow> window = memberEnters(server);
    ASSERT_NE(window, nullptr);
    ModalWatcher watcher(QStringLiteral("是"));

    // The chairman's offer named the newcomer; the newcomer's consent names the chairman.
    ASSERT_TRUE(server.waitForFrames(Wire::MovieAnswer, 1, 10s));
    std::vector<QByteArray> offered;
    for (const McuSimProcess::Frame &frame : server.frames(Wire::MovieRequest)) {
        const CShortRequest request = Wire::readRecord<CShortRequest>(frame.payload.constData(), frame.payload.size());
        offered.push_back(GbkText::readField(request.userName, Wire::kNameSize));
    }
    EXPECT_EQ(offered, (std::vector<QByteArray>{"100boss", "200ann"}));
    const McuSimProcess::Frame answer = server.frames(Wire::MovieAnswer).front();
    const CShortRequest consent = Wire::readRecord<CShortRequest>(answer.payload.constData(), answer.payload.size());
    EXPECT_EQ(GbkText::readField(consent.userName, Wire::kNameSize), QByteArray("100boss"));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否同意 100boss 的流媒体播放")});

    EXPECT_TRUE(waitFor([&] { return window->playMovieDialog() != nullptr && pictures > 20; }, 15s))
        << "the newcomer shows no movie (" << pictures.load() << " pictures)";
    window.reset();
}
