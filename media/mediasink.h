#pragma once

#include "wireframe.h"

// What the media library needs of its owner, and all it may reach of it.
//
// Codec channels (CFFmpgLink) and grabbers never include the session or a
// window: what they send, count or show goes through the MediaSink their
// owner hands them. The session implements it (SessionMediaSink in app/);
// tests and benchmarks bring their own. Settings the owner changes at run
// time are set on the channel itself (its switches and gates).
//
// Threads: every method is called from capture, display or mixing threads
// as well as the GUI thread, so each must be safe from any thread and must
// never wait for the GUI thread: hand-offs to the GUI are queued.

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>

// A shared picture's kind; the value is the main window's tab that shows it.
enum class ShareKind { Screen = 1, Document = 2 };

class MediaSink
{
public:
    // The transfer statistics a sender adds to.
    enum class Counter { VideoSent, AudioSent, ShareSent };
    // A sender name field as every video head carries it: GBK, NUL-padded.
    using NameField = Wire::NameField;

    virtual ~MediaSink() = default;

    // ---- sending ----
    // Sends one framed message (frame head included) whole; the send path's
    // result: the bytes sent, 0 when nothing went out.
    virtual int sendMessage(const char *data, int size) = 0;
    // The send path dropped a picture of this message type (12, 32, 38)
    // when the network stalled: true once per drop, and the encoder makes
    // its next picture a key frame (a receiver decodes nothing before one).
    virtual bool takeKeyFrameRequest(std::uint8_t messageType)
    {
        (void)messageType;
        return false;
    }
    virtual void countBytes(Counter counter, std::int64_t bytes) = 0;
    virtual NameField senderName() const = 0;

    // ---- showing ----
    // Pictures may be drawn into native windows (the meeting window is shown).
    virtual bool drawingAllowed() const = 0;
    // Runs draw (one draw into a native window) while the owner cannot move
    // or resize its windows, and returns what draw returned. The owner keeps
    // its windows' lock to itself: a sink whose windows never move just runs
    // draw.
    virtual int drawWithLayoutHeld(const std::function<int()> &draw) { return draw(); }
    // The size a shared picture is scaled to; an empty size leaves it as it is.
    virtual QSize sharePictureSize(ShareKind kind) const = 0;
    // The share's tab comes forward: a shared picture starts or changes size.
    virtual void showShareTab(ShareKind kind) = 0;
    virtual void showScreenPicture(const QImage &picture) = 0;
    virtual void showDocumentPicture(const QImage &picture) = 0;
    // The native window began or stopped showing pictures (the first one
    // was drawn, or its stream ended): the window's own painting is to
    // follow (off while pictures are drawn, the no-video picture otherwise).
    virtual void tilePictureChanged(std::uint64_t windowId) { (void)windowId; }
};

// A sink that sends, counts and shows nothing: the channel of an owner that
// gives none (a channel that only decodes, a test of one role).
class NullMediaSink : public MediaSink
{
public:
    int sendMessage(const char *, int) override { return 0; }
    void countBytes(Counter, std::int64_t) override {}
    NameField senderName() const override { return NameField{}; }
    bool drawingAllowed() const override { return false; }
    QSize sharePictureSize(ShareKind) const override { return QSize(); }
    void showShareTab(ShareKind) override {}
    void showScreenPicture(const QImage &) override {}
    void showDocumentPicture(const QImage &) override {}

    // The one instance channels without a sink of their own use.
    static NullMediaSink &instance()
    {
        static NullMediaSink sink;
        return sink;
    }
};
