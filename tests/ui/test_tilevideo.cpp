// Camera streams received from the simulated server, drawn by SDL into the
// meeting window's tiles. Needs an X server: CI runs ctest under xvfb-run, so
// the case uses X whenever a display is there and is skipped otherwise. It
// leaves "tilevideo.png", "tilevideo_one.png" and "tilevideo_waiting.png"
// (tiles waiting for a stream), pictures of the meeting window, in its
// working folder.
#include "apppaths.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "mcusimprocess.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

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

void setName(char *field, const QString &name)
{
    GbkText::writeField(field, Wire::kNameSize, name);
}

// A YUV 4:2:0 picture: a colour bar pattern that moves with n.
std::vector<std::uint8_t> colourBars(int width, int height, int n, int hueShift)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 3 / 2));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(60 + ((x / 40 + n) % 4) * 50);
    std::uint8_t *u = picture.data() + width * height;
    std::uint8_t *v = u + width * height / 4;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            u[y * width / 2 + x] = static_cast<std::uint8_t>(90 + hueShift + (x / 20) * 8);
            v[y * width / 2 + x] = static_cast<std::uint8_t>(200 - hueShift - (y / 20) * 6);
        }
    return picture;
}

// Encodes frames as one participant and has the server send each message to
// the client, as the room relays a participant's camera.
// green: a plain green picture instead of the bars.
void sendCameraFrames(McuSimProcess &server, const QString &sender, int count, int hueShift, bool green = false)
{
    const QString ownName = zembrica->ownNameUnicode();
    zembrica->setOwnName(sender); // the encoder signs with it
    std::vector<std::vector<char>> messages;
    zembrica->setFrameSender([&messages](const char *data, int size) {
        messages.emplace_back(data, data + size);
        return size;
    });
    CFFmpgLink encoder(zembrica->mediaSink());
    encoder.sendVideo = 1;
    ASSERT_EQ(encoder.encode_init(352, 288, 25, 2), 1);
    for (int n = 0; n < count; ++n) {
        auto picture = colourBars(352, 288, n, hueShift);
        if (green) {
            // BT.601 green: Y 145, U 54, V 34.
            std::fill(picture.begin(), picture.begin() + 352 * 288, std::uint8_t{145});
            std::fill(picture.begin() + 352 * 288, picture.begin() + 352 * 288 * 5 / 4, std::uint8_t{54});
            std::fill(picture.begin() + 352 * 288 * 5 / 4, picture.end(), std::uint8_t{34});
        }
        encoder.encode_video_v4l2(picture.data());
    }
    zembrica->setOwnName(ownName);
    zembrica->setFrameSender(nullptr);
    for (std::vector<char> &message : messages)
        server.sendFrame(static_cast<std::uint8_t>(message[8]),
                         QByteArray(message.data() + Wire::kHeadSize, static_cast<int>(message.size()) - Wire::kHeadSize));
}

// How many distinct grey levels a tile shows on screen: the no-video
// picture has a handful, decoded colour bars many more.
int distinctLevels(QLabel *tile, bool lowerRightQuarterOnly = false)
{
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(tile->winId()).toImage();
    if (lowerRightQuarterOnly)
        shot = shot.copy(shot.width() / 2, shot.height() / 2, shot.width() / 2, shot.height() / 2);
    std::vector<bool> seen(256, false);
    int count = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const int level = qGray(shot.pixel(x, y));
            if (!seen[level]) {
                seen[level] = true;
                ++count;
            }
        }
    return count;
}

// Whether most of a tile's lower right quarter on screen is green.
bool lowerRightIsGreen(QLabel *tile)
{
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(tile->winId()).toImage();
    shot = shot.copy(shot.width() / 2, shot.height() / 2, shot.width() / 2, shot.height() / 2);
    int green = 0;
    int samples = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const QRgb pixel = shot.pixel(x, y);
            green += qGreen(pixel) > qRed(pixel) + 80 && qGreen(pixel) > qBlue(pixel) + 80 ? 1 : 0;
            ++samples;
        }
    return samples > 0 && green * 10 > samples * 9;
}

// What the screen shows where a widget is, whatever window is on top.
QImage onScreen(const QWidget *widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether a tile shows the no-video picture as its label draws it (scaled to
// the tile), and not what was on the screen before.
bool showsNoVideoPicture(const QLabel *tile)
{
    const QImage shot = onScreen(tile);
    const QImage expected = QPixmap(QStringLiteral(":/bg.bmp"))
                                .toImage()
                                .scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || expected.size() != shot.size())
        return false;
    int alike = 0;
    int samples = 0;
    for (int y = 2; y < shot.height() - 2; y += 6)
        for (int x = 2; x < shot.width() - 2; x += 6) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            const int difference = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                                   + std::abs(qBlue(a) - qBlue(b));
            alike += difference < 60 ? 1 : 0;
            ++samples;
        }
    return samples > 0 && alike * 10 > samples * 9;
}

// Whether most of a widget's place on the screen is pure red.
bool coveredInRed(const QWidget *widget)
{
    const QImage shot = onScreen(widget);
    int red = 0;
    int samples = 0;
    for (int y = 0; y < shot.height(); y += 6)
        for (int x = 0; x < shot.width(); x += 6) {
            red += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
            ++samples;
        }
    return samples > 0 && red * 10 > samples * 9;
}

} // namespace

TEST(TileVideo, ReceivedStreamsAreDrawnIntoTheirTiles)
{
    if (!kHasDisplay || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    QTemporaryDir folder;
    AppPaths::setApplicationFolder(folder.path());
    AppPaths::setDataFolder(folder.path());
    Zembrica::setSingleInstancePort(freeTcpPort());
    McuSimProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("user 张三 secret\nroom 1 第一会议室\nkeepalive 0\n"
                                            "online 李四 1\nonline 王五 1\nonline 赵六 1\n")))
        << server.errorText().toStdString();
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("张三"),
                             QStringLiteral("secret"), QStringLiteral("0"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->withdrawLoginDialog(&loginDialog);
    zembrica->setRoomName(QStringLiteral("第一会议室"));
    zembrica->sendSelRoomID(1);
    ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));

    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    window->FinishSplash();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->OpenFourVideo();
    zembrica->postToMainWindow(ZEvent::UserListChanged);
    // Mapped and painted: the no-video picture is on the tile.
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && distinctLevels(window->videoWindow(0)) > 1; }, 5s));
    const int emptyLevels = distinctLevels(window->videoWindow(0));
    char lisi[Wire::kNameSize];
    char wangwu[Wire::kNameSize];
    setName(lisi, QStringLiteral("李四"));
    setName(wangwu, QStringLiteral("王五"));
    zembrica->OpenVideoPlayer(lisi, 0);
    zembrica->OpenVideoPlayer(wangwu, 3);
    // Binding a tile asks the server for that participant's camera.
    ASSERT_TRUE(server.waitForFrames(Wire::SelectStream, 2));
    // The cameras keep sending, as cameras do: the window system may apply
    // the four tiles' sizes only after a short burst was drawn at the old
    // ones, and a tile whose painting is off would then keep nothing.
    QTimer cameras;
    QObject::connect(&cameras, &QTimer::timeout, [&server] {
        sendCameraFrames(server, QStringLiteral("李四"), 2, 0);
        sendCameraFrames(server, QStringLiteral("王五"), 2, 60);
    });
    sendCameraFrames(server, QStringLiteral("李四"), 8, 0);
    sendCameraFrames(server, QStringLiteral("王五"), 8, 60);
    cameras.start(100);

    // The room's "already logged in" notices reach the window, also those
    // that came before it existed.
    EXPECT_TRUE(waitFor(
        [&] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("李四 已经登陆")); }, 10s))
        << window->chat().noticeArea()->toPlainText().toStdString();
    EXPECT_TRUE(waitFor([&] { return distinctLevels(window->videoWindow(0)) > emptyLevels + 2; }, 10s))
        << "tile 1 shows no decoded picture";
    EXPECT_TRUE(waitFor([&] { return distinctLevels(window->videoWindow(3)) > emptyLevels + 2; }, 10s))
        << "tile 4 shows no decoded picture";
    // The tiles nobody is bound to keep the no-video picture.
    EXPECT_LE(distinctLevels(window->videoWindow(1)), emptyLevels + 2);

    cameras.stop();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("tilevideo.png"));

    // In another layout the same tile, now larger, shows its stream over
    // all of it, not just where the smaller tile was.
    // The camera keeps sending, as a camera does: the window system may apply
    // the new size only after the first pictures were drawn at the old one.
    // 李四's camera turns green, a colour no tile showed before: the lower
    // right quarter of the enlarged tile, where 王五's tile was, turns green
    // only when his pictures cover the whole tile.
    window->OpenOneVideo();
    QTimer camera;
    QObject::connect(&camera, &QTimer::timeout,
                     [&server] { sendCameraFrames(server, QStringLiteral("李四"), 2, 0, true); });
    camera.start(100);
    EXPECT_TRUE(waitFor([&] { return lowerRightIsGreen(window->videoWindow(0)); }, 10s))
        << "the enlarged tile is drawn at its old size";
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("tilevideo_one.png"));

    // A tile bound to a participant whose pictures have not come shows the
    // no-video picture, also where another window lay over it meanwhile:
    // never what the screen showed there before.
    window->OpenFourVideo();
    char zhaoliu[Wire::kNameSize];
    setName(zhaoliu, QStringLiteral("赵六"));
    zembrica->OpenVideoPlayer(zhaoliu, 1);
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setAutoFillBackground(true);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, Qt::red);
    cover.setPalette(red);
    cover.setGeometry(QRect(window->videoWindow(1)->mapToGlobal(QPoint(0, 0)), window->videoWindow(1)->size()));
    cover.show();
    ASSERT_TRUE(waitFor([&] { return coveredInRed(window->videoWindow(1)); }, 5s));
    cover.hide();
    EXPECT_TRUE(waitFor([&] { return showsNoVideoPicture(window->videoWindow(1)); }, 5s))
        << "the waiting tile shows what lay over it";

    // A stream that ends gives its tile the no-video picture back.
    EXPECT_TRUE(waitFor([&] { return lowerRightIsGreen(window->videoWindow(0)); }, 10s));
    camera.stop();
    EXPECT_TRUE(waitFor([&] { return showsNoVideoPicture(window->videoWindow(0)); },
                        VideoReceiver::kStreamEndedAfter + 10s))
        << "the tile of an ended stream keeps its last picture";
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("tilevideo_waiting.png"));
    window.reset();
}
