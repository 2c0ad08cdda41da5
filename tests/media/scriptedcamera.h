/*
 * Imitates video capture devices in memory. Tests register a script per path, and open() gives out
 * descriptors that lead back to that path, so ioctl() and waitForFrame() know which script to
 * answer from. Capture runs in driver order: the format sets the picture size, REQBUFS the number
 * of buffers, QUERYBUF allocates their memory, map() hands that memory out, and queued buffers are
 * filled on DQBUF once streaming is on. Scripts are per node, but size, buffers, queue and
 * streaming flag exist once for the whole object, so only one node can sensibly stream at a time.
 */
#pragma once

// A scripted V4L2 device for the camera's tests: nodes that answer the
// ioctls the camera makes as a driver would, from a script (formats, sizes,
// granted rate and buffer count, a step that fails), and hand out frames
// that were made with the ffmpeg command line (tests/media/CMakeLists.txt).
// Installed with CameraPlatform::setIo for one test, under a device folder
// that exists nowhere ("/scripted"), so nothing real is ever reached.
//
// Threads: the camera's GUI-thread calls and its capture thread meet here;
// everything is under one mutex, and a capture thread waiting for a frame
// wakes when one is ready or the stream stops.

#include "v4l2io.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <linux/v4l2-subdev.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace cameratest {

// The folder of the frames the build made with ffmpeg.
inline QString frameFolder()
{
    return QStringLiteral(CAMERA_FRAMES_DIR);
}

// One frame file: "<size>.<kind>", kind one of yuyv, yu12, nv12, mjpeg;
// "<size>.yu12" is also the reference picture of every kind.
inline QByteArray frameFile(const QString &size, const QString &kind)
{
    QFile file(frameFolder() + QLatin1Char('/') + size + QLatin1Char('.') + kind);
    // A file that can't be opened gives an empty array and no error, so a caller that needs the
    // picture has to check for emptiness.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

struct NodeScript {
    std::string card = "Scripted Camera";
    bool queryFails = false;
    // Without V4L2_CAP_VIDEO_CAPTURE in this mask the node is answered through the multi-planar
    // structures.
    std::uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<std::uint32_t> formats = {V4L2_PIX_FMT_YUYV};
    // Listed for the first entry of formats only; other formats report no sizes.
    std::vector<std::pair<int, int>> sizes = {{640, 480}};
    // 0: the driver keeps the size asked for; otherwise it answers this one.
    int answeredWidth = 0;
    // Read only when answeredWidth is not 0, so set the two together.
    int answeredHeight = 0;
    // Frame interval the driver grants: numerator / denominator seconds.
    std::uint32_t intervalNumerator = 1;
    std::uint32_t intervalDenominator = 30;
    // Granted for every non-zero request, whether the caller asked for more or fewer.
    std::uint32_t grantedBuffers = 4;
    // An ioctl request that fails (0: none).
    unsigned long failingRequest = 0;
    // The frames handed out, in turn (none: the device stalls).
    std::vector<QByteArray> frames;
    // Delivering: a filled buffer is ready whenever one is queued.
    bool delivers = true;
};

class ScriptedCamera : public V4L2Io
{
public:
    static constexpr const char *kFolder = "/scripted";

    // Node n is "/scripted/video<n>"; the sub-device is always there.
    void addNode(int number, NodeScript script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nodes_[path(number)] = std::move(script);
    }
    static std::string path(int number) { return std::string(kFolder) + "/video" + std::to_string(number); }
    static std::string subdevicePath() { return std::string(kFolder) + "/v4l-subdev3"; }

    // ---- what the camera did ----
    template <typename Fn>
    auto locked(Fn fn) const -> decltype(fn())
    {
        // The mutex is not recursive, so fn must read the members directly; calling another
        // locking method from it would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        return fn();
    }
    std::uint32_t lastFourcc() const { return locked([this] { return lastFourcc_; }); }
    std::pair<int, int> lastFormatSize() const { return locked([this] { return lastFormatSize_; }); }
    int openDescriptors() const { return locked([this] { return static_cast<int>(open_.size()); }); }
    int mappedBuffers() const { return locked([this] { return mapped_; }); }
    int framesHandedOut() const { return locked([this] { return handedOut_; }); }
    bool streaming() const { return locked([this] { return streaming_; }); }
    std::uint32_t subdeviceInterval() const { return locked([this] { return subdevDenominator_; }); }

    // ---- V4L2Io ----
    bool isCharacterDevice(const std::string &p) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return nodes_.count(p) != 0 || p == subdevicePath();
    }

    int open(const std::string &p, int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!nodes_.count(p) && p != subdevicePath()) {
            errno = ENOENT;
            return -1;
        }
        // Numbers count up from 100 and are not reused, so a descriptor used after its close gets
        // EBADF instead of reaching a newer one. They mean nothing to the kernel.
        const int fd = nextFd_++;
        open_[fd] = p;
        return fd;
    }

    int close(int fd) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the descriptor is forgotten; streaming, buffers and the mapping count stay as they
        // are.
        if (!open_.erase(fd)) {
            errno = EBADF;
            return -1;
        }
        return 0;
    }

    int ioctl(int fd, unsigned long request, void *argument) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto found = open_.find(fd);
        if (found == open_.end()) {
            errno = EBADF;
            return -1;
        }
        // Must come before the lookup below, where operator[] would add a default script under the
        // sub-device's path and turn it into a node.
        if (found->second == subdevicePath())
            return subdeviceIoctl(request, argument);
        NodeScript &node = nodes_[found->second];
        // Checked ahead of the switch, so a scripted failure leaves size, buffers and streaming
        // untouched.
        if (request == node.failingRequest || (request == VIDIOC_QUERYCAP && node.queryFails)) {
            errno = EINVAL;
            return -1;
        }
        const bool multiPlanar = !(node.capabilities & V4L2_CAP_VIDEO_CAPTURE);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *capability = static_cast<v4l2_capability *>(argument);
            *capability = v4l2_capability{};
            // The structure was zeroed first, so a shorter name ends in a null byte; one that
            // fills the field is cut there and has none.
            std::memcpy(capability->card, node.card.data(), std::min(node.card.size(), sizeof(capability->card)));
            // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in.
            capability->capabilities = node.capabilities | V4L2_CAP_DEVICE_CAPS;
            capability->device_caps = node.capabilities;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *description = static_cast<v4l2_fmtdesc *>(argument);
            // EINVAL past the last entry is how V4L2 ends an enumeration; an empty list ends at
            // index 0.
            if (description->index >= node.formats.size())
                return fail(EINVAL);
            description->pixelformat = node.formats[description->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(argument);
            if (node.formats.empty() || size->pixel_format != node.formats.front() || size->index >= node.sizes.size())
                return fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = static_cast<std::uint32_t>(node.sizes[size->index].first);
            size->discrete.height = static_cast<std::uint32_t>(node.sizes[size->index].second);
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto *format = static_cast<v4l2_format *>(argument);
            if (multiPlanar) {
                lastFourcc_ = format->fmt.pix_mp.pixelformat;
                if (node.answeredWidth) {
                    format->fmt.pix_mp.width = static_cast<std::uint32_t>(node.answeredWidth);
                    format->fmt.pix_mp.height = static_cast<std::uint32_t>(node.answeredHeight);
                }
                width_ = static_cast<int>(format->fmt.pix_mp.width);
                height_ = static_cast<int>(format->fmt.pix_mp.height);
                format->fmt.pix_mp.num_planes = 1;
                format->fmt.pix_mp.plane_fmt[0].bytesperline = static_cast<std::uint32_t>(width_);
                // A full-size brightness plane plus two quarter-size colour planes: 640x480 gives
                // 460800 bytes.
                format->fmt.pix_mp.plane_fmt[0].sizeimage = static_cast<std::uint32_t>(width_ * height_ * 3 / 2);
            } else {
                lastFourcc_ = format->fmt.pix.pixelformat;
                if (node.answeredWidth) {
                    format->fmt.pix.width = static_cast<std::uint32_t>(node.answeredWidth);
                    format->fmt.pix.height = static_cast<std::uint32_t>(node.answeredHeight);
                }
                width_ = static_cast<int>(format->fmt.pix.width);
                height_ = static_cast<int>(format->fmt.pix.height);
            }
            // The size after the driver's answer, which may differ from the one asked for.
            lastFormatSize_ = {width_, height_};
            return 0;
        }
        // Accepted without being stored; G_PARM reports the scripted interval whatever was set
        // here.
        case VIDIOC_S_PARM:
            return 0;
        case VIDIOC_G_PARM: {
            auto *parameters = static_cast<v4l2_streamparm *>(argument);
            parameters->parm.capture.timeperframe.numerator = node.intervalNumerator;
            parameters->parm.capture.timeperframe.denominator = node.intervalDenominator;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *request = static_cast<v4l2_requestbuffers *>(argument);
            request->count = request->count == 0 ? 0 : node.grantedBuffers;
            // Replaces every buffer, which frees the old memory, so pointers from earlier map()
            // calls end here. The new ones stay without memory until QUERYBUF.
            buffers_.assign(request->count, Buffer{});
            queued_.clear();
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= buffers_.size())
                return fail(EINVAL);
            // Two bytes per pixel but at least 1 MiB: 640x480 needs 614400 and gets 1048576, while
            // 1280x720 gets its 1843200.
            const std::uint32_t length = static_cast<std::uint32_t>(std::max(width_ * height_ * 2, 1 << 20));
            if (multiPlanar) {
                buffer->m.planes[0].length = length;
                buffer->m.planes[0].m.mem_offset = buffer->index * length;
            } else {
                buffer->length = length;
                // The offset is only a key that map() uses to find the buffer again: with 1 MiB
                // buffers, index 2 has offset 2097152.
                buffer->m.offset = buffer->index * length;
            }
            // Allocates the memory, so this has to precede map(). Querying the same index again
            // replaces the memory and invalidates a pointer mapped before.
            buffers_[buffer->index] = Buffer{std::vector<char>(length, 0)};
            return 0;
        }
        case VIDIOC_QBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            // A buffer that is already queued is refused until it has been dequeued or the stream
            // stopped.
            if (buffer->index >= buffers_.size() || queued_.count(buffer->index))
                return fail(EINVAL);
            queued_.insert(buffer->index);
            wake_.notify_all();
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            // Never waits, like a device opened non-blocking; waiting is the job of
            // waitForFrame().
            if (!streaming_ || queued_.empty() || !node.delivers || node.frames.empty())
                return fail(EAGAIN);
            // The set is sorted, so the lowest index is filled first, not the one queued first:
            // after queueing 3 and then 1, buffer 1 comes out.
            const std::uint32_t index = *queued_.begin();
            queued_.erase(queued_.begin());
            // Cycles through the script: with 3 frames, the fifth delivery (handedOut_ is 4) takes
            // frame 1. The count runs on across stream stops.
            const std::size_t frameIndex = static_cast<std::size_t>(handedOut_) % node.frames.size();
            const QByteArray &frame = node.frames[frameIndex];
            Buffer &filled = buffers_[index];
            // A frame larger than the buffer is cut to fit, and bytesused reports the shortened
            // size.
            const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(frame.size()), filled.storage.size());
            // A driver fills the buffer by DMA: copied only when it held another frame.
            if (filled.frame != frameIndex || filled.framesOf != &node) {
                std::memcpy(filled.storage.data(), frame.constData(), bytes);
                filled.frame = frameIndex;
                filled.framesOf = &node;
            }
            ++handedOut_;
            buffer->index = index;
            if (multiPlanar)
                buffer->m.planes[0].bytesused = static_cast<std::uint32_t>(bytes);
            else
                buffer->bytesused = static_cast<std::uint32_t>(bytes);
            return 0;
        }
        case VIDIOC_STREAMON:
            streaming_ = true;
            wake_.notify_all();
            return 0;
        case VIDIOC_STREAMOFF:
            streaming_ = false;
            // Stopping takes back all queued buffers, so they must be queued again before a
            // restart can deliver.
            queued_.clear();
            wake_.notify_all();
            return 0;
        default:
            return fail(ENOTTY);
        }
    }

    void *map(int fd, std::size_t length, off_t offset) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looks for the buffer whose index times size equals the offset, ignoring the descriptor.
        // The caller gets the storage itself, so what DQBUF copies in is visible at once; no match
        // gives null.
        for (Buffer &buffer : buffers_) {
            if (!buffer.storage.empty() && static_cast<off_t>(&buffer - buffers_.data()) * static_cast<off_t>(buffer.storage.size()) == offset
                && buffer.storage.size() >= length) {
                ++mapped_;
                return buffer.storage.data();
            }
        }
        return nullptr;
    }

    int unmap(void *, std::size_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the count changes; the memory belongs to buffers_.
        --mapped_;
        return 0;
    }

    int waitForFrame(int fd, std::chrono::milliseconds timeout) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto found = open_.find(fd);
        if (found == open_.end())
            return -1;
        // Copied because the wait releases the mutex, and a close() meanwhile would erase the
        // entry found points to.
        const std::string node = found->second;
        // A stopped stream also satisfies the condition, so the wait ends at once and returns -1.
        // Otherwise 1 means a buffer can be dequeued and 0 that the time ran out, as with a node
        // that doesn't deliver.
        const bool ready = wake_.wait_for(lock, timeout, [&] {
            const NodeScript &script = nodes_[node];
            return !streaming_ || (!queued_.empty() && script.delivers && !script.frames.empty());
        });
        if (!streaming_)
            return -1;
        return ready ? 1 : 0;
    }

private:
    struct Buffer {
        std::vector<char> storage;
        // The starting value matches no frame index, so a fresh buffer always gets its first copy.
        std::size_t frame = static_cast<std::size_t>(-1); // which frame it holds
        const NodeScript *framesOf = nullptr;
    };

    static int fail(int error)
    {
        errno = error;
        return -1;
    }

    int subdeviceIoctl(unsigned long request, void *argument)
    {
        if (request != VIDIOC_SUBDEV_S_FRAME_INTERVAL)
            return fail(ENOTTY);
        const auto *interval = static_cast<v4l2_subdev_frame_interval *>(argument);
        // Keeps whole frames per second: 1/30 s gives 30 and 2/30 s gives 15. The max avoids
        // dividing by zero.
        subdevDenominator_ = interval->interval.denominator / std::max(1u, interval->interval.numerator);
        return 0;
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, NodeScript> nodes_;
    std::map<int, std::string> open_;
    int nextFd_ = 100;
    std::vector<Buffer> buffers_;
    std::set<std::uint32_t> queued_;
    bool streaming_ = false;
    int width_ = 0;
    int height_ = 0;
    std::uint32_t lastFourcc_ = 0;
    std::pair<int, int> lastFormatSize_{0, 0};
    int mapped_ = 0;
    int handedOut_ = 0;
    std::uint32_t subdevDenominator_ = 0;
};

// Installs a scripted camera for one test and puts everything back after it.
class ScriptedCameraScope
{
public:
    ScriptedCameraScope()
    {
        CameraPlatform::setIo(&camera);
        CameraPlatform::setDeviceFolder(ScriptedCamera::kFolder);
    }
    ~ScriptedCameraScope()
    {
        // Runs before the camera member is destroyed, so the platform lets go of the pointer while
        // it is still valid.
        CameraPlatform::setIo(nullptr);
        CameraPlatform::setDeviceFolder("/dev");
    }
    ScriptedCamera camera;
};

} // namespace cameratest
