// Which cameras exist and what they offer: the helpers the video settings
// dialog lists cameras and sizes with. Each opens what it needs itself, on
// the GUI thread.
#include "videodevice.h"

#include "v4l2io.h"

#include <linux/videodev2.h>

#include <fcntl.h>

#include <cstring>

namespace {
constexpr int kHighestNodeNumber = 99;
constexpr int kNoCamera = 100;
// More nodes than this: camera names carry their node's path, so that two
// cameras of one model stay apart.
constexpr int kNodesWithoutPaths = 6;

// The n-th existing node's number, -1 when there is none.
int nodeNumber(int n)
{
    if (n < 0)
        return -1;
    int seen = 0;
    for (int number = 0; number <= kHighestNodeNumber; ++number) {
        if (VideoDevice::test_device_exist(CameraPlatform::videoNodePath(number)) != 0)
            continue;
        if (seen == n)
            return number;
        ++seen;
    }
    return -1;
}
} // namespace

int VideoDevice::test_device_exist(const std::string &path)
{
    return CameraPlatform::io().isCharacterDevice(path) ? 0 : -1;
}

int VideoDevice::LPF_GetDeviceCount()
{
    int count = 0;
    for (int number = 0; number <= kHighestNodeNumber; ++number) {
        if (test_device_exist(CameraPlatform::videoNodePath(number)) == 0)
            ++count;
    }
    return count;
}

std::string VideoDevice::LPF_GetDeviceName(int n)
{
    const int number = nodeNumber(n);
    return CameraPlatform::videoNodePath(number < 0 ? 0 : number);
}

QByteArray VideoDevice::LPF_GetCameraName(int n)
{
    const int number = nodeNumber(n);
    if (number < 0)
        return QByteArray();
    const std::string path = CameraPlatform::videoNodePath(number);
    V4L2Io &io = CameraPlatform::io();
    const int fd = io.open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    v4l2_capability capability{};
    const bool queried = io.ioctl(fd, VIDIOC_QUERYCAP, &capability) >= 0;
    io.close(fd);
    if (!queried)
        return QByteArray();
    const auto *card = reinterpret_cast<const char *>(capability.card);
    QByteArray name(card, static_cast<int>(strnlen(card, sizeof(capability.card))));
    if (LPF_GetDeviceCount() > kNodesWithoutPaths)
        name += QByteArray::fromStdString(path);
    return name;
}

int VideoDevice::GetCameraIndex(const QByteArray &name)
{
    // The index is the camera's position among the existing nodes, as the
    // constructor and the settings read it, also where node numbers skip.
    const int count = LPF_GetDeviceCount();
    for (int n = 0; n < count; ++n) {
        if (LPF_GetCameraName(n) == name)
            return n;
    }
    return kNoCamera;
}

namespace {
// The first pixel format the node lists; false when the list cannot be read.
bool firstFormat(int fd, std::uint32_t *pixelFormat)
{
    v4l2_fmtdesc description{};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (fd < 0 || CameraPlatform::io().ioctl(fd, VIDIOC_ENUM_FMT, &description) < 0)
        return false;
    *pixelFormat = description.pixelformat;
    return true;
}

// Discrete frame size i of the first format.
bool frameSize(int fd, int i, v4l2_frmsizeenum *size)
{
    std::uint32_t pixelFormat = 0;
    if (i < 0 || !firstFormat(fd, &pixelFormat))
        return false;
    *size = v4l2_frmsizeenum{};
    size->index = static_cast<std::uint32_t>(i);
    size->pixel_format = pixelFormat;
    return CameraPlatform::io().ioctl(fd, VIDIOC_ENUM_FRAMESIZES, size) >= 0
           && size->type == V4L2_FRMSIZE_TYPE_DISCRETE;
}
} // namespace

int VideoDevice::LPF_GetResolutinCount(int)
{
    std::uint32_t pixelFormat = 0;
    if (!firstFormat(fd_, &pixelFormat))
        return -1;
    int count = 0;
    v4l2_frmsizeenum size{};
    while (frameSize(fd_, count, &size))
        ++count;
    return count;
}

int VideoDevice::LPF_GetResolutionWidth(int i)
{
    v4l2_frmsizeenum size{};
    return frameSize(fd_, i, &size) ? static_cast<int>(size.discrete.width) : -1;
}

int VideoDevice::LPF_GetResolutionHeight(int i)
{
    v4l2_frmsizeenum size{};
    return frameSize(fd_, i, &size) ? static_cast<int>(size.discrete.height) : -1;
}
