#pragma once

// The local camera of channel 0: a V4L2 capture node chosen by a camera
// index. Opening negotiates size, pixel format and frame rate, maps the
// driver's buffers and starts a capture thread that turns every frame into
// a YUV 4:2:0 picture, draws it into the local preview and hands it to the
// channel's H.264 encoder. A node without single-planar capture is taken as
// a MIPI sensor: a multi-planar NV12 node plus the sensor's sub-device,
// with a capture thread of its own. The static helpers list the cameras
// and their picture sizes for the video settings dialog.
//
// The device talks to the kernel only through CameraPlatform::io() (a
// scripted device in tests) and finds its nodes under
// CameraPlatform::deviceFolder().
//
// Threads: construction, opening, enumeration and closing run on the GUI
// thread; one capture thread per opened object reads the mapped buffers
// until it ends. stop_capturing and release end it (streaming off, then
// joined) before anything it uses is unmapped or closed; a stalled camera
// holds neither: the thread waits for a frame with a timeout. An object is
// opened once; reopening a camera makes a new object.

#include "camerahost.h"
#include "audiobuffer.h"
#include "cameraconverter.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The MIPI road's descriptor.
struct v4l2_dev {
    struct Buffer {
        void *address = nullptr;
        std::size_t length = 0;
    };
    int fd = -1;          // capture node
    int subdevFd = -1;    // the sensor's sub-device
    std::string path;     // capture node
    std::string name;     // sensor name
    std::string subdevPath;
    std::string formatName = "NV12";
    std::uint32_t bufferType = 9; // multi-planar video capture
    std::uint32_t pixelFormat = 0;
    int width = 1920;
    int height = 1080;
    std::uint32_t bufferCount = 4;
    std::uint32_t memory = 1; // memory-mapped
    std::vector<Buffer> buffers;
    std::int64_t timestampUs = 0; // capture time of the last frame
    int imageSize = 0;            // as the driver answered the format
    int bytesPerLine = 0;         // as the driver answered the format
    const std::uint8_t *lastFrame = nullptr;
};

class VideoDevice
{
public:
    // Stores the request (nothing is opened) and writes fps into the host's
    // camera frame rate. An index at or beyond the number of camera nodes
    // is taken as 0.
    VideoDevice(CameraHost &host, int cameraIndex, int width, int height, int fps, int quality);
    // Releases whatever is still open (release()).
    ~VideoDevice();
    VideoDevice(const VideoDevice &) = delete;
    VideoDevice &operator=(const VideoDevice &) = delete;

    // Opens and starts the camera: 1 when a capture thread runs, 0 otherwise
    // (then nothing stays open).
    int OpenV4L2VideoDevice();
    // Ends the capture: capturing cleared, streaming off, the thread joined.
    // The node stays open and its buffers mapped. 0, or -1 when the driver
    // refused to stop streaming (the capture has ended all the same).
    int stop_capturing();
    // Unmaps the buffers of the single-planar road; 1.
    int clearBuffer();
    // Closes the node (the whole MIPI road in MIPI mode); 0, or -1 when the close fails.
    int close_device();
    // The session's camera teardown on this device: stop_capturing, then
    // clearBuffer and close_device. Safe to call more than once.
    void release();

    // ---- enumeration (GUI thread) ----
    // 0 when the path exists and is a character device, -1 otherwise.
    static int test_device_exist(const std::string &path);
    // How many of the nodes video0 to video99 exist.
    static int LPF_GetDeviceCount();
    // The path of the n-th existing node, counting from 0 in ascending number.
    static std::string LPF_GetDeviceName(int n);
    // The card name the n-th existing node reports (at most 32 bytes),
    // followed by its path when more than 6 nodes exist; empty when the
    // node cannot be queried.
    static QByteArray LPF_GetCameraName(int n);
    // The camera index (position among the existing nodes) whose
    // LPF_GetCameraName is name; 100 when none.
    static int GetCameraIndex(const QByteArray &name);
    // Discrete frame sizes of the first pixel format the open node lists;
    // -1 when the format list cannot be read. The argument is not used.
    int LPF_GetResolutinCount(int ignored = 0);
    int LPF_GetResolutionWidth(int i);
    int LPF_GetResolutionHeight(int i);

    // ---- what was settled ----
    int width() const { return width_; }
    int height() const { return height_; }
    int fps() const { return fps_; }
    int quality() const { return quality_; }
    int cameraIndex() const { return cameraIndex_; }
    bool capturing() const { return capturing_.load(); }
    bool mipiMode() const { return mipiMode_; }
    bool manyNodes() const { return manyNodes_; }
    CameraFormat sourcePixelFormat() const { return srcPixelFormat_; }
    std::uint32_t grantedBuffers() const { return grantedBuffers_; }
    bool captureThreadRunning() const { return captureThread_.joinable(); }
    // Frames handed to the preview and the encoder so far.
    long long framesCaptured() const { return framesCaptured_.load(); }

private:
    struct MappedBuffer {
        void *address = nullptr;
        std::size_t length = 0;
    };

    // ---- single-planar road ----
    bool open_device();
    // 0 negotiated, -1 failed, -2 no single-planar capture (MIPI).
    int init_device();
    int init_mmap();
    int start_capturing();
    // The oldest filled buffer, held until unget_frame; false when the
    // driver has none.
    bool get_frame(const std::uint8_t **address, int *length);
    int unget_frame();
    void v4l2Thread();
    void failOpening();

    // ---- MIPI road (videodevice_mipi.cpp) ----
    int OpenMIPICamera();
    void open_device1();
    void get_capabilities();
    void set_fmt();
    void require_buf();
    void alloc_buf();
    void queue_buf();
    void set_fps(int framesPerSecond);
    void stream_on();
    bool get_frame1();
    void requeue_frame1(int index);
    int stream_off();
    void close_device1();
    void exit_failure();
    int CloseCamera();
    void v4l2Thread1();

    // ---- both threads ----
    // Waits out the pacing period and the bandwidth cap; false once
    // capturing has been cleared.
    bool nextCycle();
    void showAndSend(const std::uint8_t *picture);
    void endCaptureThread();

    CameraHost &host_;
    int fd_ = -1;
    const std::uint32_t requestedBuffers_ = 4;
    std::uint32_t grantedBuffers_ = 0;
    std::vector<MappedBuffer> buffers_;
    int heldIndex_ = -1;
    int heldBytes_ = 0;
    int width_ = 0;
    int height_ = 0;
    int fmtWidth_ = 0;
    int fmtHeight_ = 0;
    // Cleared once, when the capture stops or a step of the opening fails;
    // the capture threads run while it is set.
    std::atomic<bool> capturing_{true};
    int cameraIndex_ = 0;
    std::string nodePath_;
    QByteArray cameraName_;
    int fps_ = 0;
    int quality_ = 0;
    CameraFormat srcPixelFormat_ = CameraFormat::Yuyv422;
    std::uint32_t fourcc_ = 0;
    bool streaming_ = false;
    bool opened_ = false;
    v4l2_dev mipi_;
    v4l2_dev *activeMipi_ = nullptr;
    bool mipiMode_ = false;
    bool manyNodes_ = false;
    bool mjpeg_ = false;
    // The capture thread (either road) and what it alone uses.
    std::thread captureThread_;
    CAudioDelay pacer_;
    CameraConverter converter_;
    std::atomic<long long> framesCaptured_{0};
};
