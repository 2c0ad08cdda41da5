// The single-planar V4L2 road: opening, negotiation, buffers, the capture
// thread and the teardown. The MIPI road is in videodevice_mipi.cpp, the
// enumeration helpers in videodevice_nodes.cpp.
#include "videodevice.h"

#include "camerasettings.h"
#include "ffmpeglink.h"
#include "v4l2io.h"

#include <linux/videodev2.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// How long the capture thread waits for one frame before it looks at its
// stop flag again: a camera that stops delivering never holds the teardown.
constexpr std::chrono::milliseconds kFrameWait{200};

CameraFormat formatOfFourcc(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUV420:
        return CameraFormat::Yuv420;
    case V4L2_PIX_FMT_YUYV:
        return CameraFormat::Yuyv422;
    case V4L2_PIX_FMT_MJPEG:
        return CameraFormat::Mjpeg;
    default:
        return CameraFormat::Invalid;
    }
}

// A memory-mapped capture buffer of the single-planar road.
v4l2_buffer captureBuffer(std::uint32_t index = 0)
{
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = index;
    return buffer;
}

} // namespace

VideoDevice::VideoDevice(CameraHost &host, int cameraIndex, int width, int height, int fps, int quality)
    : host_(host)
    , width_(width)
    , height_(height)
    , fps_(fps)
    , quality_(quality)
{
    host_.cameraFrameRate() = fps;
    mipi_.subdevPath = CameraPlatform::mipiSubdevicePath();
    mipi_.pixelFormat = V4L2_PIX_FMT_NV12;
    const int nodes = LPF_GetDeviceCount();
    cameraIndex_ = cameraIndex >= 0 && cameraIndex < nodes ? cameraIndex : 0;
    manyNodes_ = nodes > 6;
    mjpeg_ = host_.mjpegSetting();
}

VideoDevice::~VideoDevice()
{
    release();
}

// ---------------------------------------------------------------------------
// Opening

int VideoDevice::OpenV4L2VideoDevice()
{
    if (opened_)
        return captureThreadRunning() && capturing() ? 1 : 0;
    opened_ = true;
    if (!open_device()) {
        failOpening();
        return 0;
    }
    const int negotiated = init_device();
    if (negotiated == -1) {
        host_.writeLog(QStringLiteral("init_device error"));
        failOpening();
        return 0;
    }
    if (negotiated == -2) {
        std::printf("MIPI camera\n");
        CameraPlatform::io().close(fd_);
        fd_ = -1;
        mipiMode_ = true;
        return OpenMIPICamera();
    }
    if (init_mmap() < 0) {
        host_.writeLog(QStringLiteral("init_mmap error"));
        failOpening();
        return 0;
    }
    if (start_capturing() < 0) {
        failOpening();
        return 0;
    }
    if (!captureThreadRunning()) {
        // Streaming without a thread would leave the camera "open" but
        // showing and sending nothing: that is a failure to open.
        failOpening();
        return 0;
    }
    return 1;
}

bool VideoDevice::open_device()
{
    nodePath_ = LPF_GetDeviceName(cameraIndex_);
    // Not blocking: the capture thread waits for a frame with a timeout
    // (V4L2Io::waitForFrame) instead of inside the driver.
    fd_ = CameraPlatform::io().open(nodePath_, O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
        std::fprintf(stderr, "open error %s: %s\n", nodePath_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void VideoDevice::failOpening()
{
    capturing_ = false;
    release();
}

int VideoDevice::init_device()
{
    V4L2Io &io = CameraPlatform::io();
    v4l2_capability capability{};
    if (io.ioctl(fd_, VIDIOC_QUERYCAP, &capability) < 0) {
        std::fprintf(stderr, "ioctl VIDIOC_QUERYCAP error\n");
        host_.writeLog(QStringLiteral("ioctl VIDIOC_QUERYCAP error"));
        return -1;
    }
    // The node's own capabilities when the driver reports them (a camera's
    // metadata node shares the device's capabilities but captures no video).
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    cameraName_ = QByteArray(reinterpret_cast<const char *>(capability.card),
                             static_cast<int>(strnlen(reinterpret_cast<const char *>(capability.card),
                                                      sizeof(capability.card))));
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) {
        host_.writeLog(QStringLiteral("V4L2_CAP_VIDEO_CAPTURE error"));
        return -2;
    }
    if (!(caps & V4L2_CAP_STREAMING))
        host_.writeLog(QStringLiteral("V4L2_CAP_STREAMING error"));

    // Picture size: the requested one when the first format lists it, else
    // the first size listed (written back as the setting).
    const int sizes = LPF_GetResolutinCount();
    bool matched = false;
    for (int i = sizes - 1; i >= 0; --i) {
        if (LPF_GetResolutionWidth(i) == width_ && LPF_GetResolutionHeight(i) == height_) {
            matched = true;
            break;
        }
    }
    if (!matched && sizes > 0) {
        width_ = LPF_GetResolutionWidth(0);
        height_ = LPF_GetResolutionHeight(0);
        host_.storeCameraSize(CameraSettings::sizeText(width_, height_));
    }

    // Pixel format: the last entry of the list decides.
    std::uint32_t chosen = V4L2_PIX_FMT_YUYV;
    srcPixelFormat_ = CameraFormat::Yuyv422;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd_, VIDIOC_ENUM_FMT, &description) < 0)
            break;
        if (description.pixelformat == V4L2_PIX_FMT_YUV420) {
            chosen = V4L2_PIX_FMT_YUV420;
            srcPixelFormat_ = CameraFormat::Yuv420;
            std::printf("V4L2_PIX_FMT_YUV420\n");
        } else {
            chosen = V4L2_PIX_FMT_YUYV;
            srcPixelFormat_ = CameraFormat::Yuyv422;
            if (description.pixelformat != V4L2_PIX_FMT_YUYV)
                std::printf("未知\n");
        }
    }
    if (mjpeg_) {
        chosen = V4L2_PIX_FMT_MJPEG;
        srcPixelFormat_ = CameraFormat::Mjpeg;
    }

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(width_);
    format.fmt.pix.height = static_cast<std::uint32_t>(height_);
    format.fmt.pix.pixelformat = chosen;
    format.fmt.pix.field = V4L2_FIELD_INTERLACED;
    if (io.ioctl(fd_, VIDIOC_S_FMT, &format) < 0) {
        std::fprintf(stderr, "ioctl VIDIOC_S_FMT error\n");
        host_.writeLog(QStringLiteral("ioctl VIDIOC_S_FMT error"));
        return -1;
    }
    fmtWidth_ = static_cast<int>(format.fmt.pix.width);
    fmtHeight_ = static_cast<int>(format.fmt.pix.height);
    // A driver may settle on another of the formats we can read; its frames
    // are read as what they are, never as what was asked for.
    const CameraFormat answered = formatOfFourcc(format.fmt.pix.pixelformat);
    if (format.fmt.pix.pixelformat != chosen) {
        if (answered == CameraFormat::Invalid) {
            std::fprintf(stderr, "ioctl VIDIOC_S_FMT error\n");
            host_.writeLog(QStringLiteral("ioctl VIDIOC_S_FMT error"));
            return -1;
        }
        chosen = format.fmt.pix.pixelformat;
        srcPixelFormat_ = answered;
    }
    fourcc_ = chosen;
    if (sizes <= 0) {
        // No discrete sizes listed: the size the driver settled on.
        width_ = fmtWidth_;
        height_ = fmtHeight_;
    }

    // Frame rate: ask for 30, take what the device grants (below 4 counts as 5).
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = 1;
    parameters.parm.capture.timeperframe.denominator = 30;
    io.ioctl(fd_, VIDIOC_S_PARM, &parameters);
    io.ioctl(fd_, VIDIOC_G_PARM, &parameters);
    const v4l2_fract interval = parameters.parm.capture.timeperframe;
    int deviceRate = interval.numerator ? static_cast<int>(interval.denominator / interval.numerator) : 30;
    if (deviceRate < 4)
        deviceRate = 5;
    if (fps_ > deviceRate)
        fps_ = deviceRate;

    host_.cameraChannel().encode_init(width_, height_, fps_, quality_);
    host_.writeLog(QStringLiteral("Init device success"));
    return 0;
}

int VideoDevice::init_mmap()
{
    V4L2Io &io = CameraPlatform::io();
    v4l2_requestbuffers request{};
    request.count = requestedBuffers_;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io.ioctl(fd_, VIDIOC_REQBUFS, &request) < 0) {
        std::fprintf(stderr, "ioctl VIDIOC_REQBUFS error\n");
        return -1;
    }
    grantedBuffers_ = request.count;
    if (request.count < 2 || request.count > requestedBuffers_)
        return -1;
    buffers_.assign(request.count, MappedBuffer{});
    for (std::uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer = captureBuffer(index);
        if (io.ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
            std::fprintf(stderr, "ioctl VIDIOC_QUERYBUF error\n");
            return -1;
        }
        void *address = io.map(fd_, buffer.length, static_cast<off_t>(buffer.m.offset));
        if (!address) {
            std::fprintf(stderr, "mmap error\n");
            return -1;
        }
        buffers_[index] = {address, buffer.length};
    }
    return 0;
}

int VideoDevice::start_capturing()
{
    V4L2Io &io = CameraPlatform::io();
    for (std::uint32_t index = 0; index < buffers_.size(); ++index) {
        v4l2_buffer buffer = captureBuffer(index);
        if (io.ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
            std::fprintf(stderr, "ioctl VIDIOC_QBUF error\n");
            host_.writeLog(QStringLiteral("ioctl VIDIOC_QBUF error"));
            return -1;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        std::fprintf(stderr, "ioctl VIDIOC_STREAMON error\n");
        host_.writeLog(QStringLiteral("ioctl VIDIOC_STREAMON error"));
        return -1;
    }
    streaming_ = true;
    host_.writeLog(QStringLiteral("Start capturing!!!!!!!!!!!!!"));
    // Frames of another size than the encoder's would be misread: the
    // thread runs only when the driver settled on exactly that size.
    if (fmtWidth_ == width_ && fmtHeight_ == height_)
        captureThread_ = std::thread([this] { v4l2Thread(); });
    return 0;
}

// ---------------------------------------------------------------------------
// The capture thread

bool VideoDevice::get_frame(const std::uint8_t **address, int *length)
{
    V4L2Io &io = CameraPlatform::io();
    if (io.waitForFrame(fd_, kFrameWait) <= 0)
        return false;
    v4l2_buffer buffer = captureBuffer();
    if (io.ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0)
        return false;
    if (buffer.index >= buffers_.size()) {
        // Not one of ours: nothing is read from it.
        io.ioctl(fd_, VIDIOC_QBUF, &buffer);
        return false;
    }
    heldIndex_ = static_cast<int>(buffer.index);
    const MappedBuffer &mapped = buffers_[buffer.index];
    *address = static_cast<const std::uint8_t *>(mapped.address);
    // The bytes the driver filled, never more than the mapping holds.
    const std::size_t used = buffer.bytesused ? std::min<std::size_t>(buffer.bytesused, mapped.length) : mapped.length;
    *length = static_cast<int>(used);
    return true;
}

int VideoDevice::unget_frame()
{
    if (heldIndex_ < 0)
        return -1;
    v4l2_buffer buffer = captureBuffer(static_cast<std::uint32_t>(heldIndex_));
    heldIndex_ = -1;
    return CameraPlatform::io().ioctl(fd_, VIDIOC_QBUF, &buffer) < 0 ? -1 : 0;
}

bool VideoDevice::nextCycle()
{
    for (;;) {
        const int rate = std::max(1, host_.cameraFrameRate().load());
        while (pacer_.Delay(1000 / rate)) {
        }
        // Tested before the bandwidth cap: a capped camera still stops at once.
        if (!capturing_)
            return false;
        const int limitKbps = host_.cameraBitrateLimitKbps();
        if (limitKbps != 0 && static_cast<double>(host_.cameraBytesThisSecond()) * 8.0 / 1000.0 > limitKbps)
            continue;
        return true;
    }
}

void VideoDevice::showAndSend(const std::uint8_t *picture)
{
    CFFmpgLink &channel = host_.cameraChannel();
    channel.DrawV4L2Data(picture, width_, height_);
    channel.encode_video_v4l2(picture);
    ++framesCaptured_;
}

void VideoDevice::endCaptureThread()
{
    // SDL's drawing objects belong to the thread that made them.
    host_.cameraChannel().ReleaseDrawing();
}

void VideoDevice::v4l2Thread()
{
    const std::size_t pictureBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
    std::vector<std::uint8_t> output(pictureBytes);
    const int rawBytes = CameraConverter::frameBytes(srcPixelFormat_, width_, height_);
    while (nextCycle()) {
        const std::uint8_t *frame = nullptr;
        int length = 0;
        if (!get_frame(&frame, &length))
            continue;
        bool converted = false;
        if (srcPixelFormat_ == CameraFormat::Mjpeg) {
            // Straight from the decoder's picture: an RGB picture between
            // cost a second conversion of every frame.
            converted = converter_.MJPEG_TO_YUV420P(frame, length, output.data(), width_, height_) == 0;
        } else if (length >= rawBytes) {
            // A short frame would be read past its end.
            converted = converter_.YUYV422_TO_YUV420P(frame, output.data(), width_, height_, srcPixelFormat_) == 0;
        }
        if (!converted) {
            unget_frame();
            continue;
        }
        showAndSend(output.data());
        unget_frame();
    }
    endCaptureThread();
}

// ---------------------------------------------------------------------------
// Stopping and closing

int VideoDevice::stop_capturing()
{
    capturing_ = false;
    int result = 0;
    if (mipiMode_) {
        result = stream_off();
    } else if (streaming_ && fd_ >= 0) {
        // Streaming off first: it also wakes a thread waiting for a frame.
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (CameraPlatform::io().ioctl(fd_, VIDIOC_STREAMOFF, &type) < 0) {
            std::fprintf(stderr, "ioctl VIDIOC_STREAMOFF error\n");
            result = -1;
        }
        streaming_ = false;
    }
    if (captureThread_.joinable())
        captureThread_.join();
    return result;
}

int VideoDevice::clearBuffer()
{
    for (MappedBuffer &buffer : buffers_) {
        if (buffer.address)
            CameraPlatform::io().unmap(buffer.address, buffer.length);
    }
    buffers_.clear();
    return 1;
}

int VideoDevice::close_device()
{
    if (mipiMode_) {
        CloseCamera();
        return 0;
    }
    if (fd_ < 0)
        return 0;
    const int result = CameraPlatform::io().close(fd_);
    fd_ = -1;
    return result < 0 ? -1 : 0;
}

void VideoDevice::release()
{
    // The thread reads the mapped buffers until it ends: it is joined first.
    stop_capturing();
    clearBuffer();
    close_device();
}
