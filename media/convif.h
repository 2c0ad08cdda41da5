#pragma once

// The network camera: an IP camera's RTSP stream, read over TCP, whose
// video packets are forwarded unchanged as the user's camera video
// (message type 12) and decoded for the local preview. It replaces the
// local camera while it is open; closing it brings the local camera back.
//
// Threads: open, close and exit run on the GUI thread; the reader is a
// thread of this object, which close and exit (and a new open) join before
// anything it uses goes. The reader never waits on the GUI thread: what it
// reports goes through its host. A silent or stalled camera holds neither
// the reader nor close: every wait of the demuxer ends within the socket
// time-out, and at once when the reader is asked to stop.

#include "mediasink.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class CFFmpgLink;
struct AVPacket;

// What the network camera needs of its owner (the session implements it).
class NetworkCameraHost
{
public:
    virtual ~NetworkCameraHost() = default;

    // Where the forwarded packets go and the preview draws through.
    virtual MediaSink &mediaSink() = 0;
    // The native window of the local video label, 0 when there is none.
    virtual std::uint64_t localPreviewWindow() = 0;
    // A notice line for the user (any thread).
    virtual void showNotice(const QString &notice) = 0;
    // One line of the program log (any thread); never an address with its credentials.
    virtual void writeLog(const QString &line) = 0;
    // GUI thread, in open: the network camera replaces the local camera
    // (its capture stops at once; the main window hears of it, event 1114).
    virtual void networkCameraOpened() = 0;
    // Reader thread, as it ends (event 1113).
    virtual void networkCameraEnded() = 0;
    // Reader thread: the address could not be opened; the next start does
    // not try it again ("onvifRun" = 0).
    virtual void disableAutoStart() = 0;
    // GUI thread, in close: channel 0 draws into the local label again and
    // the local camera is opened anew from the settings.
    virtual void restoreLocalCamera() = 0;
};

class COnvif
{
public:
    // A forwarded message is the packet behind a 9-byte frame head and a
    // 40-byte video head, and receivers take at most 500000 bytes: larger
    // packets are dropped.
    static constexpr int kMaxForwardedPacket = 500000 - 9 - 40;
    // The demuxer's socket time-out.
    static constexpr std::chrono::seconds kSocketTimeout{10};

    explicit COnvif(NetworkCameraHost &host);
    ~COnvif();
    COnvif(const COnvif &) = delete;
    COnvif &operator=(const COnvif &) = delete;

    // Opens the camera at url (Latin-1 bytes, at most 499 used). While open
    // only a notice is shown. A reader that ended by itself is joined and its
    // preview freed first.
    void open(const QByteArray &url);
    // Closes the network camera and brings the local camera back; also
    // when the network camera is not open.
    void close();
    // Shutdown: the reader stopped and joined, the preview freed; the local
    // camera is not touched.
    void exit();

    // From open until the reader ends or close.
    bool isOpen() const { return isOpen_.load(); }
    // Sequence number of the last forwarded packet (0 before the first; not
    // reset by open).
    std::int32_t forwardSequence() const { return forwardSeq_.load(); }
    // Packets the preview has decoded into a picture so far.
    long long previewPictures() const { return previewPictures_.load(); }

private:
    int open_rtsp(const QByteArray &url);
    void OnGetIPCameraThread();
    // The reader's loop over the chosen stream of an opened input.
    void readPackets(struct AVFormatContext *input, int streamIndex, int codecByte);
    // Closes the input (when open) and reports the end.
    void endReader(struct AVFormatContext *input);
    void forward(const AVPacket &packet, int codecByte);
    void stopReader();
    static int interrupted(void *self);

    NetworkCameraHost &host_;
    std::string url_;
    std::unique_ptr<CFFmpgLink> previewLink_;
    std::thread readerThread_;
    std::atomic<std::int32_t> forwardSeq_{0};
    std::atomic<long long> previewPictures_{0};
    std::atomic<bool> stopReader_{false};
    std::atomic<bool> isOpen_{false};
};
