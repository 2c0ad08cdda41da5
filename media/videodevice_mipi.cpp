// The MIPI road: a multi-planar NV12 capture node plus the sensor's
// sub-device, taken when the chosen node offers no single-planar capture.
// Every step does nothing once capturing has been cleared; exit_failure
// releases what the road had acquired, once.
#include "videodevice.h"

#include "ffmpeglink.h"
#include "v4l2io.h"

#include <linux/v4l2-subdev.h>
#include <linux/videodev2.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Bounds one wait, so that the thread gets back to nextCycle, where a cleared capturing_ ends it.
constexpr std::chrono::milliseconds kFrameWait{200};

// A memory-mapped multi-planar buffer with its one plane.
v4l2_buffer planeBuffer(const v4l2_dev &mipi, std::uint32_t index, v4l2_plane *plane)
{
    *plane = v4l2_plane{};
    v4l2_buffer buffer{};
    buffer.type = mipi.bufferType;
    buffer.memory = mipi.memory;
    buffer.index = index;
    // In the multi-planar API this is the number of entries in the plane array, not a size in
    // bytes.
    buffer.length = 1;
    // Only the pointer is stored: the caller's plane must live until the ioctl has returned, and
    // the driver writes its answer there.
    buffer.m.planes = plane;
    return buffer;
}
} // namespace

// Runs after init_device has answered -2 and the single-planar descriptor has been closed, so the
// node is opened afresh. The steps return nothing; a failure in one of them shows only as a
// cleared capturing_, which is why one test before the encoder is set up is enough. The order
// matters: format, buffers, mapping, queueing, then streaming.
int VideoDevice::OpenMIPICamera()
{
    activeMipi_ = &mipi_;
    mipi_.path = LPF_GetDeviceName(cameraIndex_);
    mipi_.width = width_;
    mipi_.height = height_;
    open_device1();
    // A copy for the shared members; in MIPI mode the node is closed through mipi_.fd, and
    // close_device1 resets both.
    if (capturing_)
        fd_ = mipi_.fd;
    get_capabilities();
    set_fmt();
    require_buf();
    alloc_buf();
    queue_buf();
    set_fps(10);
    stream_on();
    if (!capturing_)
        return 0;
    // The encoder runs at the requested rate, not the sensor's 10.
    host_.cameraChannel().encode_init(width_, height_, fps_, quality_);
    // Started last, because the thread reads the sizes, the stride and the mappings without a
    // lock.
    captureThread_ = std::thread([this] { v4l2Thread1(); });
    return 1;
}

void VideoDevice::open_device1()
{
    if (!capturing_)
        return;
    V4L2Io &io = CameraPlatform::io();
    // Non-blocking, so that fetching a buffer returns at once when none is filled; the waiting is
    // done in waitForFrame.
    mipi_.fd = io.open(mipi_.path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (mipi_.fd < 0) {
        std::printf("Cannot open %s\n", mipi_.path.c_str());
        exit_failure();
        return;
    }
    mipi_.subdevFd = io.open(mipi_.subdevPath, O_RDWR | O_CLOEXEC);
    if (mipi_.subdevFd < 0) {
        std::printf("Cannot open %s\n", mipi_.subdevPath.c_str());
        // Also closes the capture node opened just above.
        exit_failure();
    }
}

// Informative apart from the stored name: a failed query or a missing capability does not stop the
// opening.
void VideoDevice::get_capabilities()
{
    if (!capturing_)
        return;
    v4l2_capability capability{};
    if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_QUERYCAP, &capability) < 0)
        return;
    mipi_.name = reinterpret_cast<const char *>(capability.card);
    std::printf("driver: %.16s\ncard: %.32s\nbus: %.32s\nversion: %u\n", capability.driver, capability.card,
                capability.bus_info, capability.version);
    const struct {
        std::uint32_t flag;
        const char *words;
    } flags[] = {{V4L2_CAP_VIDEO_CAPTURE, "video capture"},
                 {V4L2_CAP_VIDEO_CAPTURE_MPLANE, "multi-planar video capture"},
                 {V4L2_CAP_STREAMING, "streaming"},
                 {V4L2_CAP_READWRITE, "read/write"}};
    for (const auto &flag : flags) {
        if (capability.capabilities & flag.flag)
            std::printf("capability: %s\n", flag.words);
    }
}

void VideoDevice::set_fmt()
{
    if (!capturing_)
        return;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    format.fmt.pix_mp.width = static_cast<std::uint32_t>(mipi_.width);
    format.fmt.pix_mp.height = static_cast<std::uint32_t>(mipi_.height);
    format.fmt.pix_mp.pixelformat = mipi_.pixelFormat;
    format.fmt.pix_mp.field = V4L2_FIELD_ANY;
    // The driver may change the request in place, so everything read from format below is its
    // answer, not what was asked.
    if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_S_FMT, &format) < 0) {
        std::printf("VIDIOC_S_FMT failed - [%d]\n", errno);
        exit_failure();
        return;
    }
    mipi_.imageSize = static_cast<int>(format.fmt.pix_mp.plane_fmt[0].sizeimage);
    mipi_.bytesPerLine = static_cast<int>(format.fmt.pix_mp.plane_fmt[0].bytesperline);
    // NV12 has one luma byte per pixel, so a row cannot be shorter than the width. An answer of 0
    // for a width of 1920 becomes 1920, while 2048 (padded rows) is kept.
    if (mipi_.bytesPerLine < mipi_.width)
        mipi_.bytesPerLine = mipi_.width;
    // Frames of another size or format than asked would be misread.
    if (static_cast<int>(format.fmt.pix_mp.width) != mipi_.width
        || static_cast<int>(format.fmt.pix_mp.height) != mipi_.height
        || format.fmt.pix_mp.pixelformat != mipi_.pixelFormat) {
        std::printf("VIDIOC_S_FMT failed - [format not granted]\n");
        exit_failure();
    }
}

void VideoDevice::require_buf()
{
    if (!capturing_)
        return;
    v4l2_requestbuffers request{};
    request.count = mipi_.bufferCount;
    request.type = mipi_.bufferType;
    request.memory = mipi_.memory;
    if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
        exit_failure();
        return;
    }
    if (request.count != mipi_.bufferCount)
        std::printf("!!! req count = %u\n", request.count);
    // The driver may grant another number than asked, for example 3 instead of 4. alloc_buf and
    // queue_buf loop up to this count, so it has to be the granted one.
    mipi_.bufferCount = request.count;
}

void VideoDevice::alloc_buf()
{
    if (!capturing_)
        return;
    V4L2Io &io = CameraPlatform::io();
    // All entries start with a null address, so a failure halfway can be undone: if index 2 fails,
    // close_device1 unmaps 0 and 1 and passes over the rest.
    mipi_.buffers.assign(mipi_.bufferCount, v4l2_dev::Buffer{});
    for (std::uint32_t index = 0; index < mipi_.bufferCount; ++index) {
        v4l2_plane plane;
        v4l2_buffer buffer = planeBuffer(mipi_, index, &plane);
        if (io.ioctl(mipi_.fd, VIDIOC_QUERYBUF, &buffer) < 0) {
            exit_failure();
            return;
        }
        // Length and offset come from the plane, which the query filled in; the buffer's own
        // length is the plane count.
        void *address = io.map(mipi_.fd, plane.length, static_cast<off_t>(plane.m.mem_offset));
        if (!address) {
            std::printf("Memory map failed!\n");
            exit_failure();
            return;
        }
        mipi_.buffers[index] = {address, plane.length};
    }
}

// Hands every buffer to the driver before streaming starts, since it can only fill buffers that
// are queued.
void VideoDevice::queue_buf()
{
    if (!capturing_)
        return;
    for (std::uint32_t index = 0; index < mipi_.bufferCount; ++index) {
        v4l2_plane plane;
        v4l2_buffer buffer = planeBuffer(mipi_, index, &plane);
        if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_QBUF, &buffer) < 0) {
            exit_failure();
            return;
        }
    }
}

// The driver takes the time per frame, not a rate: for 10 frames per second the fraction is
// 10000/100000, a tenth of a second. A refusal is only printed and the opening goes on.
void VideoDevice::set_fps(int framesPerSecond)
{
    if (!capturing_)
        return;
    v4l2_subdev_frame_interval interval{};
    interval.pad = 0;
    interval.interval.numerator = 10000;
    interval.interval.denominator = static_cast<std::uint32_t>(framesPerSecond) * 10000;
    if (CameraPlatform::io().ioctl(mipi_.subdevFd, VIDIOC_SUBDEV_S_FRAME_INTERVAL, &interval) < 0)
        std::printf("VIDIOC_SUBDEV_S_FRAME_INTERVAL error\n");
}

void VideoDevice::stream_on()
{
    if (!capturing_)
        return;
    int type = static_cast<int>(mipi_.bufferType);
    if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_STREAMON, &type) < 0) {
        exit_failure();
        return;
    }
    // Set only after the driver accepted, because stream_off does nothing while it is false.
    streaming_ = true;
}

// Takes one filled buffer from the driver and leaves its index in heldIndex_ and its address in
// mipi_.lastFrame. The address points into the mapping, so it may be read only until
// requeue_frame1 gives the buffer back. False means no frame this time, and the thread simply
// tries again.
bool VideoDevice::get_frame1()
{
    V4L2Io &io = CameraPlatform::io();
    if (io.waitForFrame(mipi_.fd, kFrameWait) <= 0)
        return false;
    v4l2_plane plane;
    // The index 0 is only a start value; the driver overwrites it with that of the buffer it hands
    // out.
    v4l2_buffer buffer = planeBuffer(mipi_, 0, &plane);
    if (io.ioctl(mipi_.fd, VIDIOC_DQBUF, &buffer) < 0)
        return false;
    // An index without a mapping must not be used for the lookup below; the buffer goes straight
    // back.
    if (buffer.index >= mipi_.buffers.size()) {
        io.ioctl(mipi_.fd, VIDIOC_QBUF, &buffer);
        return false;
    }
    heldIndex_ = static_cast<int>(buffer.index);
    mipi_.lastFrame = static_cast<const std::uint8_t *>(mipi_.buffers[buffer.index].address);
    // In microseconds: 12 s and 345678 µs give 12345678.
    mipi_.timestampUs = static_cast<std::int64_t>(buffer.timestamp.tv_sec) * 1000000 + buffer.timestamp.tv_usec;
    return true;
}

void VideoDevice::requeue_frame1(int index)
{
    v4l2_plane plane;
    v4l2_buffer buffer = planeBuffer(mipi_, static_cast<std::uint32_t>(index), &plane);
    CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_QBUF, &buffer);
}

void VideoDevice::v4l2Thread1()
{
    std::printf("create v4l2Thread1\n");
    std::vector<std::uint8_t> output(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
    // A full luma plane plus half as much chroma, counted in stride rather than width: 2048 bytes
    // per line and 1080 lines make 3317760 bytes.
    const std::size_t frameBytes = static_cast<std::size_t>(mipi_.bytesPerLine) * static_cast<std::size_t>(height_) * 3 / 2;
    while (nextCycle()) {
        if (!get_frame1())
            continue;
        const int index = heldIndex_;
        heldIndex_ = -1;
        // A mapping smaller than a whole picture would be read past its end, so its frame is
        // dropped.
        const bool whole = mipi_.buffers[static_cast<std::size_t>(index)].length >= frameBytes;
        const bool converted =
            whole
            && converter_.NV12_TO_YUV420P(mipi_.lastFrame, output.data(), width_, height_, mipi_.bytesPerLine) == 0;
        // Given back before drawing and encoding, which use only the copy in output, so the driver
        // is not short of a buffer meanwhile. This happens for dropped frames too, or the queue
        // would run dry.
        requeue_frame1(index);
        if (converted)
            showAndSend(output.data());
    }
    std::printf("out of thread\n");
    endCaptureThread();
}

int VideoDevice::stream_off()
{
    if (!streaming_ || mipi_.fd < 0)
        return 0;
    // Cleared before the call, so that a refused stop is not tried again when CloseCamera follows
    // stop_capturing.
    streaming_ = false;
    int type = static_cast<int>(mipi_.bufferType);
    if (CameraPlatform::io().ioctl(mipi_.fd, VIDIOC_STREAMOFF, &type) < 0) {
        std::printf("VIDIOC_STREAMOFF failed!\n");
        return -1;
    }
    std::printf("VIDIOC_STREAMOFF succeed!\n");
    return 0;
}

// Unmaps and closes whatever the road holds, at any stage of the opening. The capture thread must
// have ended, as it reads these mappings; release joins it first. Repeating the call does nothing,
// since the list is emptied and the descriptors are set to -1.
void VideoDevice::close_device1()
{
    V4L2Io &io = CameraPlatform::io();
    for (v4l2_dev::Buffer &buffer : mipi_.buffers) {
        if (buffer.address)
            io.unmap(buffer.address, buffer.length);
    }
    mipi_.buffers.clear();
    for (int *fd : {&mipi_.fd, &mipi_.subdevFd}) {
        if (*fd >= 0)
            io.close(*fd);
        *fd = -1;
    }
    fd_ = -1;
}

// Called only from the opening steps, before the thread exists and before streaming_ is set, so
// there is nothing to join or to stop.
void VideoDevice::exit_failure()
{
    close_device1();
    capturing_ = false;
}

int VideoDevice::CloseCamera()
{
    // Does nothing after stop_capturing; it matters when the device is closed without it.
    stream_off();
    close_device1();
    activeMipi_ = nullptr;
    return 0;
}
