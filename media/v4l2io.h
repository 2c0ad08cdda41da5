#pragma once

// The camera's way to the kernel: the few calls a V4L2 camera makes on its
// device nodes, behind one small interface. The program uses the system's
// calls (SystemV4L2Io); tests hand the camera a scripted device instead.
//
// Where the nodes are ("/dev/video<n>", the MIPI sensor's "/dev/v4l-subdev3")
// and which V4L2Io reaches them is set in one place (CameraPlatform), before
// any camera is made; the GUI thread and the capture threads only read it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

class V4L2Io
{
public:
    virtual ~V4L2Io() = default;

    // The path exists and is a character device.
    virtual bool isCharacterDevice(const std::string &path) = 0;
    // As open(2), ioctl(2) and close(2): -1 with errno on failure.
    virtual int open(const std::string &path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    // A shared read-write mapping of a driver buffer; nullptr on failure.
    virtual void *map(int fd, std::size_t length, off_t offset) = 0;
    virtual int unmap(void *address, std::size_t length) = 0;
    // Waits until the node has a filled buffer: 1 ready, 0 timed out, -1 error.
    virtual int waitForFrame(int fd, std::chrono::milliseconds timeout) = 0;
};

// The kernel's V4L2 calls (ioctl retried on EINTR).
class SystemV4L2Io : public V4L2Io
{
public:
    bool isCharacterDevice(const std::string &path) override;
    int open(const std::string &path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    void *map(int fd, std::size_t length, off_t offset) override;
    int unmap(void *address, std::size_t length) override;
    int waitForFrame(int fd, std::chrono::milliseconds timeout) override;
};

namespace CameraPlatform {

// The V4L2Io every camera uses; the system's unless a test chose another.
V4L2Io &io();
// nullptr goes back to the system's. The object must outlive every camera.
void setIo(V4L2Io *io);

// The folder of the device nodes, "/dev" by default.
std::string deviceFolder();
void setDeviceFolder(const std::string &folder);
// "<folder>/video<number>".
std::string videoNodePath(int number);
// The MIPI sensor's sub-device, "<folder>/v4l-subdev3".
std::string mipiSubdevicePath();

} // namespace CameraPlatform
