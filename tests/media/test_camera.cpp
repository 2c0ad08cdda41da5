// The V4L2 and MIPI camera against a scripted device: what it negotiates,
// what reaches the encoder, how it fails and how it stops.
#include "cameraconverter.h"
#include "cameratestsupport.h"
#include "scriptedcamera.h"
#include "videodevice.h"
#include "waitfor.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

// Returns the packets in the order the sink lists them and drops messages of other types, because
// the decoder must get nothing but video. The packets are copied out, and the tests call this
// after release(), once no capture thread can add more.
std::vector<std::vector<char>> sentPackets(const FakeCameraHost &host)
{
    std::vector<std::vector<char>> packets;
    for (const mediatest::SentMessage &message : host.sink.messages()) {
        if (message.frame.type == Wire::Video)
            packets.push_back(message.packet);
    }
    return packets;
}

// Counts messages of every type, not only video, so reaching the count does not promise that many
// entries from sentPackets(). The comparison is "at least" because the capture thread may send
// several between two looks; after 10 seconds without enough of them the result is false.
bool waitForMessages(const FakeCameraHost &host, int count)
{
    return waitFor([&] { return host.sink.messageCount() >= count; }, 10s);
}

// Gives each test a scripted camera and a fake host. A VideoDevice is a local of the test body, so
// it is destroyed before these members and may still use both in its destructor. Tests that loop
// over cases make a further scope and host per case while scope_ is still alive, so scopes have to
// nest.
class CameraTest : public ::testing::Test
{
protected:
    // A scripted node 0 with these formats, handing out frames of one kind.
    NodeScript node(std::vector<std::uint32_t> formats, const QString &size, const QString &kind)
    {
        NodeScript script;
        script.formats = std::move(formats);
        // The size must have the form "640x480": the same text selects the frame file and, split
        // at the x, gives the numbers 640 and 480. Text without an x would leave no second element
        // to read.
        const QStringList sides = size.split(QLatin1Char('x'));
        script.sizes = {{sides[0].toInt(), sides[1].toInt()}};
        script.frames = {frameFile(size, kind)};
        // An EXPECT and not an ASSERT, since a fatal assertion returns without a value and this
        // method has to return a script.
        EXPECT_FALSE(script.frames.front().isEmpty()) << "missing frame " << size.toStdString() << "." << kind.toStdString();
        return script;
    }

    // Must stay declared before camera_, which is a reference into it; members are initialised in
    // the order of declaration.
    ScriptedCameraScope scope_;
    ScriptedCamera &camera_ = scope_.camera;
    FakeCameraHost host_;
};

// ---------------------------------------------------------------------------
// Formats: the last one listed decides, MJPEG when asked; the picture that
// reaches the encoder is the camera's.

struct FormatCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    std::vector<std::uint32_t> formats;
    bool mjpeg;
    const char *size;
    // The kind of frame file the device hands out. It has to match expectedFourcc, otherwise the
    // bytes would be read in the wrong layout and the picture comparison would fail.
    const char *frameKind;
    std::uint32_t expectedFourcc;
    double tolerance; // mean difference from the reference after coding
};

class CameraFormats : public CameraTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Checks both ends of the road: the format code the device was last set to, and the picture got
// back by decoding what was sent. The format code alone would not show a wrong conversion, and the
// picture alone would not show which format was negotiated.
TEST_P(CameraFormats, ReadsTheChosenFormatAndSendsTheCamerasPicture)
{
    const FormatCase &c = GetParam();
    const QString size = QString::fromLatin1(c.size);
    camera_.addNode(0, node(c.formats, size, QString::fromLatin1(c.frameKind)));
    host_.mjpeg = c.mjpeg;
    const QStringList sides = size.split(QLatin1Char('x'));
    const int width = sides[0].toInt();
    const int height = sides[1].toInt();

    VideoDevice device(host_, 0, width, height, 25, 3);
    // Opening returns 1 on success. The assertion is fatal because without a running capture the
    // wait below could only run into its time limit.
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    EXPECT_EQ(camera_.lastFourcc(), c.expectedFourcc);
    ASSERT_TRUE(waitForMessages(host_, 4)) << "no camera video sent";
    // Ends the capture thread before the sink is read, so the list of packets no longer grows
    // while it is copied and decoded.
    device.release();

    const DecodedPicture picture = decodeLast(sentPackets(host_));
    // The sizes are checked fatally first, because the comparison below takes both pictures to be
    // width by height.
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    // The reference is the planar 4:2:0 file whatever format the camera delivered, so every row of
    // the table is measured against the same picture of its size.
    const QByteArray reference = frameFile(size, QStringLiteral("yu12"));
    const std::vector<std::uint8_t> expected(reference.begin(), reference.end());
    EXPECT_LT(pictureDifference(picture.yuv, expected, width, height), c.tolerance);
}

// The order within each format list matters. With YU12 then YUYV the result is YUYV, and the
// reverse list gives YU12. With YU12 then H264 the result is YUYV, not the YU12 listed earlier: an
// unusable last entry does not lead back to the one before it. The MJPEG rows list no MJPEG at all
// and still expect it. They allow a difference of 6.0 instead of 4.0, as JPEG coding loses detail
// of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraFormats,
    ::testing::Values(
        FormatCase{"YU12ThenYUYVIsReadAsYUYV", {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YUYV}, false, "640x480", "yuyv",
                   V4L2_PIX_FMT_YUYV, 4.0},
        FormatCase{"YUYVThenYU12IsReadAsYU12", {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YUV420}, false, "640x480", "yu12",
                   V4L2_PIX_FMT_YUV420, 4.0},
        FormatCase{"AnUnknownLastFormatIsReadAsYUYV", {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_H264}, false, "640x480",
                   "yuyv", V4L2_PIX_FMT_YUYV, 4.0},
        FormatCase{"MJPEGForcedOverYUYV", {V4L2_PIX_FMT_YUYV}, true, "640x480", "mjpeg", V4L2_PIX_FMT_MJPEG, 6.0},
        FormatCase{"MJPEGForcedOverYU12", {V4L2_PIX_FMT_YUV420}, true, "1280x720", "mjpeg", V4L2_PIX_FMT_MJPEG, 6.0},
        FormatCase{"YUYVAt720p", {V4L2_PIX_FMT_YUYV}, false, "1280x720", "yuyv", V4L2_PIX_FMT_YUYV, 4.0}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Negotiation

TEST_F(CameraTest, SizeListedIsKeptAndAnUnlistedOneTakesTheFirstSizeWrittenBack)
{
    // In the first row 352x288 is not listed, so the first size, 640x480, is opened and "640*480"
    // is stored. In the second row 1280x720 is listed, though not first, so it is kept and nothing
    // is stored.
    const struct {
        std::vector<std::pair<int, int>> sizes;
        int askedWidth, askedHeight;
        int openedWidth, openedHeight;
        QStringList written;
    } cases[] = {
        {{{640, 480}, {1280, 720}}, 352, 288, 640, 480, {QStringLiteral("640*480")}},
        {{{640, 480}, {1280, 720}}, 1280, 720, 1280, 720, {}},
        {{{800, 600}}, 352, 288, 800, 600, {QString()}},
    };
    for (const auto &c : cases) {
        // A fresh camera and host for each case, so that the last format and the stored sizes
        // cannot come from the case before.
        ScriptedCameraScope scope;
        FakeCameraHost host;
        NodeScript script;
        script.sizes = c.sizes;
        scope.camera.addNode(0, script);
        VideoDevice device(host, 0, c.askedWidth, c.askedHeight, 20, 4);
        device.OpenV4L2VideoDevice();
        EXPECT_EQ(device.width(), c.openedWidth);
        EXPECT_EQ(device.height(), c.openedHeight);
        // The device's own idea of its size is not enough; the driver must have been given the
        // same one, or frames would be read with the wrong dimensions.
        EXPECT_EQ(scope.camera.lastFormatSize(), std::make_pair(c.openedWidth, c.openedHeight));
        EXPECT_EQ(host.storedSizes(), c.written) << "asked " << c.askedWidth << "x" << c.askedHeight;
    }
}

TEST_F(CameraTest, GrantedRateLowersTheEncoderRateAndBelowFourCountsAsFive)
{
    // The encoder gets the smaller of the asked and granted rates: 15 granted for 20 asked gives
    // 15, and 30 granted still gives 20. The grants of 3 and 0 both give 5, so a driver that
    // reports no rate does not leave the encoder with zero.
    const struct {
        std::uint32_t grantedFps;
        int asked;
        int expected;
    } cases[] = {{15, 20, 15}, {3, 20, 5}, {30, 20, 20}, {0, 20, 5}};
    for (const auto &c : cases) {
        ScriptedCameraScope scope;
        FakeCameraHost host;
        NodeScript script;
        // V4L2 states a rate as the time per frame, a fraction of a second, so the frames per
        // second stand in the denominator.
        script.intervalDenominator = c.grantedFps;
        scope.camera.addNode(0, script);
        VideoDevice device(host, 0, 640, 480, c.asked, 4);
        device.OpenV4L2VideoDevice();
        EXPECT_EQ(device.fps(), c.expected) << "granted " << c.grantedFps;
        // The pacer keeps the rate that was asked for.
        EXPECT_EQ(host.frameRate.load(), c.asked);
    }
}

TEST_F(CameraTest, TwoToFourBuffersOpenAndOtherCountsFailLeavingNothingOpen)
{
    // The values 1 and 5 lie just outside the accepted range on either side, so a limit moved by
    // one is noticed.
    for (std::uint32_t granted : {1u, 2u, 3u, 4u, 5u}) {
        ScriptedCameraScope scope;
        FakeCameraHost host;
        NodeScript script;
        script.grantedBuffers = granted;
        scope.camera.addNode(0, script);
        VideoDevice device(host, 0, 640, 480, 20, 4);
        const bool works = granted >= 2 && granted <= 4;
        EXPECT_EQ(device.OpenV4L2VideoDevice(), works ? 1 : 0) << granted << " buffers";
        EXPECT_EQ(device.captureThreadRunning(), works);
        if (!works) {
            // The device object still exists here, so these counts show that the failed opening
            // itself closed and unmapped everything, without help from the destructor.
            EXPECT_EQ(scope.camera.openDescriptors(), 0);
            EXPECT_EQ(scope.camera.mappedBuffers(), 0);
            EXPECT_TRUE(host.log().contains(QStringLiteral("init_mmap error")));
        }
    }
}

TEST_F(CameraTest, EachFailingStepFailsTheOpeningWithItsLogLines)
{
    // The lines show how far the opening got. QUERYCAP and S_FMT fail inside the device's
    // initialisation, which adds "init_device error". QBUF and STREAMON fail after "Init device
    // success" was logged, so that line comes first and no "init_device error" follows.
    const struct {
        unsigned long request;
        QStringList lines;
    } cases[] = {
        {VIDIOC_QUERYCAP, {QStringLiteral("ioctl VIDIOC_QUERYCAP error"), QStringLiteral("init_device error")}},
        {VIDIOC_S_FMT, {QStringLiteral("ioctl VIDIOC_S_FMT error"), QStringLiteral("init_device error")}},
        {VIDIOC_QBUF, {QStringLiteral("Init device success"), QStringLiteral("ioctl VIDIOC_QBUF error")}},
        {VIDIOC_STREAMON, {QStringLiteral("Init device success"), QStringLiteral("ioctl VIDIOC_STREAMON error")}},
    };
    for (const auto &c : cases) {
        ScriptedCameraScope scope;
        FakeCameraHost host;
        NodeScript script;
        script.failingRequest = c.request;
        scope.camera.addNode(0, script);
        VideoDevice device(host, 0, 640, 480, 20, 4);
        EXPECT_EQ(device.OpenV4L2VideoDevice(), 0);
        EXPECT_FALSE(device.capturing());
        // Compares the whole log, so an extra line, a missing one or a changed order fails the
        // case.
        EXPECT_EQ(host.log(), c.lines);
        EXPECT_EQ(scope.camera.openDescriptors(), 0);
        EXPECT_EQ(scope.camera.mappedBuffers(), 0);
    }
}

TEST_F(CameraTest, OpeningLogsItsProgress)
{
    camera_.addNode(0, NodeScript{});
    VideoDevice device(host_, 0, 640, 480, 20, 4);
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    EXPECT_EQ(host_.log(), QStringList({QStringLiteral("Init device success"), QStringLiteral("Start capturing!!!!!!!!!!!!!")}));
}

TEST_F(CameraTest, ADriverThatSettlesOnAnotherSizeIsNotReadAsTheAskedOne)
{
    // Same area, other shape: the frames would be misread.
    NodeScript script;
    // The size asked for is listed, so the choice from the list goes through and only the driver's
    // answer differs. V4L2 allows a driver to adjust the size and still report success. Both
    // shapes have 307200 pixels, so comparing buffer lengths would not reveal the change; width
    // and height have to be compared themselves.
    script.sizes = {{640, 480}};
    script.answeredWidth = 480;
    script.answeredHeight = 640;
    camera_.addNode(0, script);
    VideoDevice device(host_, 0, 640, 480, 20, 4);
    EXPECT_EQ(device.OpenV4L2VideoDevice(), 0);
    EXPECT_FALSE(device.captureThreadRunning());
    EXPECT_EQ(camera_.openDescriptors(), 0);
    EXPECT_EQ(camera_.mappedBuffers(), 0);
    EXPECT_FALSE(camera_.streaming());
}

// ---------------------------------------------------------------------------
// Which camera

TEST_F(CameraTest, CameraIndexIsAPositionAmongTheExistingNodes)
{
    NodeScript first;
    first.card = "Front";
    NodeScript second;
    second.card = "Rear";
    // Node numbers skip: video0 and video2.
    camera_.addNode(0, first);
    camera_.addNode(2, second);
    EXPECT_EQ(VideoDevice::LPF_GetDeviceCount(), 2);
    EXPECT_EQ(VideoDevice::LPF_GetCameraName(1), QByteArray("Rear"));
    // The lookup by name returns the position 1, not the node number 2. A name that no node has
    // gives 100, which callers must tell apart from a position.
    EXPECT_EQ(VideoDevice::GetCameraIndex("Rear"), 1);
    EXPECT_EQ(VideoDevice::GetCameraIndex("Missing"), 100);

    VideoDevice rear(host_, 1, 640, 480, 20, 4);
    EXPECT_EQ(rear.cameraIndex(), 1);
    // Two nodes give the positions 0 and 1. Index 2 is therefore out of range and falls back to 0,
    // even though a node numbered 2 exists.
    VideoDevice beyond(host_, 2, 640, 480, 20, 4);
    EXPECT_EQ(beyond.cameraIndex(), 0);
}

TEST_F(CameraTest, WithMoreThanSixNodesNamesCarryTheirPath)
{
    // Makes thirteen nodes from the same default script, so their card names are equal and only
    // the path can tell them apart.
    for (int number = 0; number <= 12; ++number)
        camera_.addNode(number, NodeScript{});
    const QByteArray twelfth = VideoDevice::LPF_GetCameraName(12);
    // The path follows the card name with no separator between them. GetCameraIndex() has to
    // accept this full form, as the next two checks show by turning names back into positions.
    EXPECT_EQ(twelfth, QByteArray("Scripted Camera/scripted/video12"));
    EXPECT_EQ(VideoDevice::GetCameraIndex(twelfth), 12);
    EXPECT_EQ(VideoDevice::GetCameraIndex(VideoDevice::LPF_GetCameraName(5)), 5);
    VideoDevice device(host_, 12, 640, 480, 20, 4);
    EXPECT_TRUE(device.manyNodes());
}

// ---------------------------------------------------------------------------
// MIPI road

TEST_F(CameraTest, ANodeWithoutSinglePlanarCaptureIsReadAsAMipiSensor)
{
    NodeScript script = node({V4L2_PIX_FMT_NV12}, QStringLiteral("640x480"), QStringLiteral("nv12"));
    // The multi-planar capability without V4L2_CAP_VIDEO_CAPTURE is what selects the MIPI road;
    // nothing in the host asks for it.
    script.capabilities = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
    camera_.addNode(0, script);
    VideoDevice device(host_, 0, 640, 480, 20, 3);
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    EXPECT_TRUE(device.mipiMode());
    EXPECT_EQ(camera_.lastFourcc(), static_cast<std::uint32_t>(V4L2_PIX_FMT_NV12));
    EXPECT_EQ(camera_.subdeviceInterval(), 10u);
    ASSERT_TRUE(waitForMessages(host_, 4));
    device.release();
    EXPECT_EQ(camera_.openDescriptors(), 0);
    EXPECT_EQ(camera_.mappedBuffers(), 0);

    // NV12 keeps its chroma interleaved in one plane, while the reference has separate planes.
    // Chroma that was swapped or not split on the way would raise the difference.
    const DecodedPicture picture = decodeLast(sentPackets(host_));
    const QByteArray reference = frameFile(QStringLiteral("640x480"), QStringLiteral("yu12"));
    ASSERT_EQ(picture.width, 640);
    EXPECT_LT(pictureDifference(picture.yuv, std::vector<std::uint8_t>(reference.begin(), reference.end()), 640, 480),
              4.0);
}

TEST_F(CameraTest, AFailingMipiStepFailsTheOpeningAndReleasesEverything)
{
    // The requests stand in the order a V4L2 opening makes them, so each later one leaves more to
    // undo: from an open descriptor alone up to mapped and queued buffers. The casts give the
    // braced list a single element type, without which the loop would not compile.
    for (unsigned long request :
         {static_cast<unsigned long>(VIDIOC_S_FMT), static_cast<unsigned long>(VIDIOC_REQBUFS),
          static_cast<unsigned long>(VIDIOC_QUERYBUF), static_cast<unsigned long>(VIDIOC_QBUF),
          static_cast<unsigned long>(VIDIOC_STREAMON)}) {
        ScriptedCameraScope scope;
        FakeCameraHost host;
        NodeScript script;
        script.capabilities = V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING;
        script.failingRequest = request;
        scope.camera.addNode(0, script);
        VideoDevice device(host, 0, 640, 480, 20, 3);
        EXPECT_EQ(device.OpenV4L2VideoDevice(), 0) << "request " << std::hex << request;
        EXPECT_FALSE(device.capturing());
        EXPECT_FALSE(device.captureThreadRunning());
        EXPECT_EQ(scope.camera.openDescriptors(), 0);
        EXPECT_EQ(scope.camera.mappedBuffers(), 0);
    }
}

// ---------------------------------------------------------------------------
// Stopping

TEST_F(CameraTest, AStalledCameraStopsAtOnceAndLeavesNothingOpen)
{
    NodeScript script;
    // With no frame ever arriving, the capture thread has nothing to wake it but the stop itself.
    // A release that waited for the next frame would hang here.
    script.delivers = false;
    camera_.addNode(0, script);
    VideoDevice device(host_, 0, 640, 480, 20, 4);
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    // Makes sure there is a waiting thread to stop; otherwise the short time measured below would
    // prove nothing.
    ASSERT_TRUE(device.captureThreadRunning());
    const auto start = std::chrono::steady_clock::now();
    device.release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(device.captureThreadRunning());
    EXPECT_EQ(camera_.openDescriptors(), 0);
    EXPECT_EQ(camera_.mappedBuffers(), 0);
    EXPECT_FALSE(camera_.streaming());
}

TEST_F(CameraTest, ACameraOverItsBandwidthCapTakesNoFrameAndStillStopsAtOnce)
{
    camera_.addNode(0, node({V4L2_PIX_FMT_YUYV}, QStringLiteral("640x480"), QStringLiteral("yuyv")));
    // The cap and the count are set before the opening, so that the very first frame is already
    // held back. At 200 kbit the limit is 25000 bytes, and 25001 bytes make 200008 bits, just over
    // it.
    host_.limitKbps = 200;
    host_.bytesThisSecond = 25001; // more than 200 kbit in this second
    // At 20 frames a second a period is 50 ms, so the 300 ms wait below covers about six chances
    // to take a frame.
    VideoDevice device(host_, 0, 640, 480, 20, 4);
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    // Several pacing periods go by without a frame taken.
    EXPECT_FALSE(waitFor([&] { return camera_.framesHandedOut() > 0; }, 300ms));
    // The statistics clear the second's count: frames flow again.
    host_.bytesThisSecond = 0;
    EXPECT_TRUE(waitFor([&] { return camera_.framesHandedOut() > 0; }, 5s));
    // Puts the camera over its cap again, so that the release meets a thread that is holding back
    // and not one busy with frames.
    host_.bytesThisSecond = 25001;
    const auto start = std::chrono::steady_clock::now();
    device.release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(CameraTest, StoppingTheCaptureKeepsTheDeviceOpenUntilItIsReleased)
{
    camera_.addNode(0, node({V4L2_PIX_FMT_YUYV}, QStringLiteral("640x480"), QStringLiteral("yuyv")));
    VideoDevice device(host_, 0, 640, 480, 20, 4);
    ASSERT_EQ(device.OpenV4L2VideoDevice(), 1);
    ASSERT_TRUE(waitForMessages(host_, 1));
    // Ends the thread and the streaming but is only the first half of the teardown: the descriptor
    // and the four mapped buffers stay until release().
    device.stop_capturing();
    EXPECT_FALSE(device.captureThreadRunning());
    EXPECT_FALSE(camera_.streaming());
    // Read after the thread has ended, so the number is final. The comparison after release() then
    // shows that the release takes no further frame.
    const int handedOut = camera_.framesHandedOut();
    EXPECT_EQ(camera_.openDescriptors(), 1);
    EXPECT_EQ(camera_.mappedBuffers(), 4);
    device.release();
    EXPECT_EQ(camera_.framesHandedOut(), handedOut);
    EXPECT_EQ(camera_.openDescriptors(), 0);
    EXPECT_EQ(camera_.mappedBuffers(), 0);
}

} // namespace

namespace {

// Atomic because the library may log from decoding threads of its own as well as from the test's
// thread.
std::atomic<int> printedLibraryMessages{0};

// Counts what the library's own printer would print: it reads the level
// from the low byte.
void countPrinted(void *, int level, const char *, va_list)
{
    // A callback receives messages of every level, so the filter has to be applied here. Bits
    // above the low byte can carry a colour: 0x8610 counts as level 0x10, while unmasked it would
    // look far too high to be printed. Negative levels are left as they are, since masking -8
    // would turn it into 248.
    if ((level >= 0 ? level & 0xff : level) <= av_log_get_level())
        ++printedLibraryMessages;
}

} // namespace

// A damaged MJPEG frame is refused or decoded in part without a word from
// the library; the same frame whole still decodes.
TEST(CameraConverterTest, ADamagedMjpegFramePrintsNothing)
{
    const QByteArray whole = frameFile(QStringLiteral("640x480"), QStringLiteral("mjpeg"));
    ASSERT_FALSE(whole.isEmpty());
    // Damages the frame in two ways. Half the file is cut off, and in the second half of what
    // remains every seventh byte becomes 0xFF, the byte that introduces a marker in JPEG data. Of
    // 40000 bytes, 20000 would stay, with changes at 10000, 10007 and so on. The first quarter of
    // the file stays intact, so the decoder has something to start on.
    QByteArray damaged = whole.left(whole.size() / 2);
    for (int i = damaged.size() / 2; i < damaged.size(); i += 7)
        damaged[i] = static_cast<char>(0xFF);
    std::vector<std::uint8_t> rgb(640 * 480 * 3);
    int width = 0;
    int height = 0;
    CameraConverter converter;
    // The callback applies to the whole process, so it is put back before the checks and does not
    // count messages of later tests.
    av_log_set_callback(&countPrinted);
    printedLibraryMessages = 0;
    // The result is not checked, because refusing the frame and decoding part of it are both
    // accepted; only the silence matters.
    converter.MJPEG2RGB(reinterpret_cast<const std::uint8_t *>(damaged.constData()), damaged.size(), rgb.data(),
                        static_cast<int>(rgb.size()), &width, &height);
    // Taken before the whole frame is decoded, so the number covers the damaged frame alone.
    const int printed = printedLibraryMessages;
    // Uses the same converter on purpose: what the damaged frame left in the decoder must not
    // spoil the next one.
    const int decoded = converter.MJPEG2RGB(reinterpret_cast<const std::uint8_t *>(whole.constData()), whole.size(),
                                            rgb.data(), static_cast<int>(rgb.size()), &width, &height);
    av_log_set_callback(&av_log_default_callback);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(decoded, 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

// The capture thread converts an MJPEG frame straight to YUV 4:2:0: the
// picture is the one the road through RGB gave (within rounding), and a
// frame of another size or a damaged one gives none.
TEST(CameraConverterTest, MjpegStraightToYuvShowsWhatTheRoadThroughRgbShowed)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    const QByteArray jpeg = frameFile(QStringLiteral("640x480"), QStringLiteral("mjpeg"));
    ASSERT_FALSE(jpeg.isEmpty());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(jpeg.constData());
    // One byte of luma per pixel and two chroma planes of a quarter each: 307200 + 2 * 76800 =
    // 460800 bytes.
    const std::size_t yuvBytes = kWidth * kHeight * 3 / 2;
    CameraConverter converter;

    // The buffer is 64 bytes longer than the size passed to the converter, which is that of the
    // picture alone.
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3 + 64);
    std::vector<std::uint8_t> throughRgb(yuvBytes);
    int width = 0;
    int height = 0;
    ASSERT_EQ(converter.MJPEG2RGB(bytes, jpeg.size(), rgb.data(), kWidth * kHeight * 3, &width, &height), 0);
    ASSERT_EQ(converter.RGB24_TO_YUV420P(rgb.data(), throughRgb.data(), kWidth, kHeight), 0);

    std::vector<std::uint8_t> straight(yuvBytes);
    ASSERT_EQ(converter.MJPEG_TO_YUV420P(bytes, jpeg.size(), straight.data(), kWidth, kHeight), 0);
    // The mean and the largest difference catch different errors: a slight shift of the whole
    // picture raises the mean, while a few badly wrong samples would vanish in it and show only in
    // the largest.
    double difference = 0.0;
    int largest = 0;
    for (std::size_t i = 0; i < yuvBytes; ++i) {
        const int d = std::abs(static_cast<int>(straight[i]) - static_cast<int>(throughRgb[i]));
        difference += d;
        largest = std::max(largest, d);
    }
    EXPECT_LT(difference / static_cast<double>(yuvBytes), 1.5);
    EXPECT_LE(largest, 32); // at sharp colour edges the chroma is filtered a little differently

    // The size given must be the frame's own. A 640x480 frame asked for as 320x240 gives a
    // negative result and is not scaled down.
    EXPECT_LT(converter.MJPEG_TO_YUV420P(bytes, jpeg.size(), straight.data(), 320, 240), 0);
    // The first 64 bytes cannot hold the picture, so unlike the half frame in the test above this
    // one has to be refused.
    const QByteArray damaged = jpeg.left(64);
    EXPECT_LT(converter.MJPEG_TO_YUV420P(reinterpret_cast<const std::uint8_t *>(damaged.constData()), damaged.size(),
                                         straight.data(), kWidth, kHeight),
              0);
    // The converter goes on after both.
    EXPECT_EQ(converter.MJPEG_TO_YUV420P(bytes, jpeg.size(), straight.data(), kWidth, kHeight), 0);
}
