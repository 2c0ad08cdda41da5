/*
 * Passes the camera's calls on to the system and keeps the process-wide choice of which V4L2Io and
 * which device folder are used. The choice is an atomic pointer, with null standing for the
 * built-in system object, so io() needs no lock. The folder is a string behind a mutex and is
 * handed out as a copy; paths are built from it on each request, so a new folder affects only
 * paths asked for later.
 */
#include "v4l2io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

bool SystemV4L2Io::isCharacterDevice(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

int SystemV4L2Io::open(const std::string &path, int flags)
{
    return ::open(path.c_str(), flags);
}

int SystemV4L2Io::close(int fd)
{
    return ::close(fd);
}

int SystemV4L2Io::ioctl(int fd, unsigned long request, void *argument)
{
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

void *SystemV4L2Io::map(int fd, std::size_t length, off_t offset)
{
    void *address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    // MAP_FAILED is not a null pointer, so a caller's null test would take it for a mapping.
    return address == MAP_FAILED ? nullptr : address;
}

int SystemV4L2Io::unmap(void *address, std::size_t length)
{
    return ::munmap(address, length);
}

int SystemV4L2Io::waitForFrame(int fd, std::chrono::milliseconds timeout)
{
    pollfd watched{fd, POLLIN, 0};
    int result = 0;
    do {
        // After a signal the wait starts again with the full timeout, so it can last longer than
        // asked.
        result = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    } while (result == -1 && errno == EINTR);
    // poll reports these two flags without being asked for them and counts them as a positive
    // result, which would otherwise pass for a ready frame.
    if (result < 0 || (result > 0 && (watched.revents & (POLLERR | POLLNVAL))))
        return -1;
    return result > 0 ? 1 : 0;
}

namespace CameraPlatform {

namespace {
SystemV4L2Io systemIo;
std::atomic<V4L2Io *> chosenIo{nullptr};
std::mutex folderMutex;
std::string folder = "/dev";
} // namespace

V4L2Io &io()
{
    V4L2Io *chosen = chosenIo.load();
    return chosen ? *chosen : systemIo;
}

void setIo(V4L2Io *io)
{
    chosenIo = io;
}

std::string deviceFolder()
{
    std::lock_guard<std::mutex> lock(folderMutex);
    return folder;
}

void setDeviceFolder(const std::string &newFolder)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    folder = newFolder;
}

std::string videoNodePath(int number)
{
    return deviceFolder() + "/video" + std::to_string(number);
}

std::string mipiSubdevicePath()
{
    return deviceFolder() + "/v4l-subdev3";
}

} // namespace CameraPlatform
