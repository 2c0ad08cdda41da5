/*
 * Passes each call on to the one session it refers to and keeps no state of its own. Frames, key
 * frame requests and byte counts reach the session on the calling thread. Draws run there too,
 * under the layout lock, while pictures and tab changes are handed over to the main window and may
 * show after the call has returned.
 */
#include "sessionmediasink.h"

#include "layoutlock.h"
#include "zembrica.h"
#include "customevents.h"

#include <cstring>

SessionMediaSink::SessionMediaSink(Zembrica &session)
    : session_(session)
{
}

int SessionMediaSink::sendMessage(const char *data, int size)
{
    return session_.sendFrame(data, size);
}

bool SessionMediaSink::takeKeyFrameRequest(std::uint8_t messageType)
{
    return session_.takeKeyFrameRequest(messageType);
}

void SessionMediaSink::countBytes(Counter counter, std::int64_t bytes)
{
    // Camera and microphone count only while connected; the share counter
    // counts whatever the grabbers send.
    switch (counter) {
    case Counter::VideoSent:
        if (session_.connected())
            session_.statistics().transfer.videoSendBytes += bytes;
        break;
    case Counter::AudioSent:
        if (session_.connected())
            session_.statistics().transfer.audioSendBytes += bytes;
        break;
    case Counter::ShareSent:
        session_.statistics().transfer.screenSendBytes += bytes;
        break;
    }
}

MediaSink::NameField SessionMediaSink::senderName() const
{
    return session_.ownName();
}

bool SessionMediaSink::drawingAllowed() const
{
    return session_.roomState().mainWindowReady && session_.hasMainWindow();
}

int SessionMediaSink::drawWithLayoutHeld(const std::function<int()> &draw)
{
    // Held for reading: the meeting window moves or resizes the tiles under
    // it for writing, and a draw must not land in a window being moved.
    const LayoutReadLocker layout = session_.videoBindings().holdLayoutForDraw();
    // The lock lasts until draw has returned, so draw must not wait for a thread that wants the
    // layout for writing: neither would go on.
    return draw();
}

QSize SessionMediaSink::sharePictureSize(ShareKind kind) const
{
    // Without a window the size is a default QSize, -1 by -1, for which isValid() is false.
    if (!session_.hasMainWindow())
        return QSize();
    const MeetingState &meeting = session_.meeting();
    return kind == ShareKind::Document ? QSize(meeting.documentPictureWidth, meeting.documentPictureHeight)
                                       : QSize(meeting.screenPictureWidth, meeting.screenPictureHeight);
}

void SessionMediaSink::showShareTab(ShareKind kind)
{
    // The enum's value is the tab index itself, so ShareKind must keep the window's numbering: 1
    // for the screen, 2 for the document.
    const int tab = static_cast<int>(kind);
    session_.queueToMainWindow([tab](SessionWindow *window) { window->showShareTab(tab); });
}

void SessionMediaSink::showScreenPicture(const QImage &picture)
{
    // Captured by value, since the call runs later, when the caller's reference may be gone; the
    // QImage copy shares its pixels.
    session_.queueToMainWindow([picture](SessionWindow *window) { window->handleSetPixmap(picture); });
}

void SessionMediaSink::showDocumentPicture(const QImage &picture)
{
    session_.postToMainWindow(ZEvent::DocumentPictureReady, picture);
}

void SessionMediaSink::tilePictureChanged(std::uint64_t windowId)
{
    session_.followTilePicture(windowId);
}
