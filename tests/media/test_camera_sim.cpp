// The session's camera end to end: frames from a scripted camera are
// captured, encoded and sent as type 12 through the simulated conference
// server (tools/mcusim), and a second participant decodes them to the
// camera's picture.
#include "cameratestsupport.h"
#include "freeport.h"
#include "mcusimprocess.h"
#include "scriptedcamera.h"
#include "secondclient.h"
#include "stubsessionwindow.h"
#include "videodevice.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <gtest/gtest.h>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

// Each kind of camera in a session, a server and a second participant of
// its own: the pictures of a camera closed before would still be on their
// way to bob when the next one opens, and would count as the next one's.
class CameraThroughTheServer : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishMainWindow(&window_);
        ASSERT_TRUE(server_.start(QStringLiteral("user alice pw\nuser bob pw\nroom 1 大厅\n")))
            << server_.errorText().toStdString();
    }

    void TearDown() override
    {
        zembrica->CloseV4L2Device();
        bob_.stop();
        zembrica->CloseSocket();
        zembrica->withdrawMainWindow(&window_);
    }

    ScriptedCameraScope scope_;
    StubSessionWindow window_;
    McuSimProcess server_;
    mediatest::SecondClient bob_;
};

TEST_P(CameraThroughTheServer, TheCamerasPictureReachesTheOtherParticipant)
{
    const QString kind = QString::fromLatin1(GetParam());
    NodeScript camera;
    camera.formats = {V4L2_PIX_FMT_YUYV};
    camera.sizes = {{640, 480}};
    camera.frames = {frameFile(QStringLiteral("640x480"), kind)};
    scope_.camera.addNode(0, camera);
    zembrica->streamSettings().mjpegSetting = kind == QLatin1String("mjpeg") ? 1 : 0;
    ASSERT_TRUE(enterRoomWithBob(server_, bob_));

    zembrica->mediaChannels().videoLink().sendVideo = 1;
    ASSERT_EQ(zembrica->cameras().openCamera(0, 640, 480, 25, 3), 1);
    ASSERT_TRUE(waitFor([&] { return bob_.videoPackets().size() >= 5; }, 15s)) << "bob got no camera video";
    zembrica->CloseV4L2Device();

    // What bob received, from the camera's first key frame.
    const DecodedPicture picture = decodeLast(bob_.videoPackets());
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const QByteArray reference = frameFile(QStringLiteral("640x480"), QStringLiteral("yu12"));
    EXPECT_LT(pictureDifference(picture.yuv, std::vector<std::uint8_t>(reference.begin(), reference.end()), 640, 480),
              6.0);

    // The server received them as alice's camera video.
    const auto relayed = server_.frames(Wire::Video);
    ASSERT_FALSE(relayed.empty());
    MediaHead::VideoPayload first;
    ASSERT_TRUE(MediaHead::readVideoPayload(relayed.front().payload.constData(), relayed.front().payload.size(), &first));
    EXPECT_EQ(first.head.kind, MediaHead::kCameraKind);
    EXPECT_EQ(first.head.codec, 1);
    EXPECT_EQ(GbkText::readFieldUnicode(first.head.senderName, Wire::kNameSize), QStringLiteral("alice"));
}

INSTANTIATE_TEST_SUITE_P(YuyvAndMjpeg, CameraThroughTheServer, ::testing::Values("yuyv", "mjpeg"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
