#pragma once

// The session's side of the media library: what its codec channels send,
// count and show goes through here to the socket, the transfer counters and
// the meeting window. Safe from any thread; hand-offs to the window are
// queued to the GUI thread (or posted), never waited for.

#include "mediasink.h"

class Zembrica;

class SessionMediaSink : public MediaSink
{
public:
    explicit SessionMediaSink(Zembrica &session);

    int sendMessage(const char *data, int size) override;
    bool takeKeyFrameRequest(std::uint8_t messageType) override;
    void countBytes(Counter counter, std::int64_t bytes) override;
    NameField senderName() const override;
    bool drawingAllowed() const override;
    int drawWithLayoutHeld(const std::function<int()> &draw) override;
    QSize sharePictureSize(ShareKind kind) const override;
    void showShareTab(ShareKind kind) override;
    void showScreenPicture(const QImage &picture) override;
    void showDocumentPicture(const QImage &picture) override;
    void tilePictureChanged(std::uint64_t windowId) override;

private:
    Zembrica &session_;
};
