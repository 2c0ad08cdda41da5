#pragma once

#ifdef ZEMBRICA_MEDIA_LIBRARY
#error "the media library reaches the session only through its MediaSink (mediasink.h)"
#endif

#include <QImage>
#include <QString>

// The widget changes the session asks of the meeting window. The core links
// no widget code, so the main window implements these hooks; they run on the
// GUI thread only, where the session queues them (Zembrica::queueToMainWindow)
// with the window as the call's context, so none runs once the window is
// gone. The window's state that other threads read lives in the session
// (MeetingState).
class SessionWindow
{
public:
    virtual ~SessionWindow() = default;

    virtual void showInformation(const QString &text) = 0;
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
    // The room mode's menu marks and its name in the status bar.
    virtual void setModeActions(bool chairmanControl) = 0;
    virtual void SetUserStatus() = 0;
    virtual void OnPlaySound() = 0;

    // ---- video ----
    // Painting of a video window off while SDL draws into it, on again after.
    virtual void setVideoWindowUpdates(int window, bool enabled) {}
    // Painting on again and the no-video picture (":/bg.bmp") in a video window.
    virtual void showNoVideoPicture(int window) {}
    // Shows the screen (1) or document (2) tab when a shared picture starts.
    virtual void showShareTab(int tabIndex) {}
    // A decoded screen picture for the screen-share label.
    virtual void handleSetPixmap(const QImage &picture) {}

    // ---- speaking and shares ----
    // Document page: embedded office panel (1) or the remote document label (0).
    virtual void SetWPSVisable(int visible) {}
    // Empties the picture of the screen-share (1) or document-share (2) label.
    virtual void clearSharePicture(int tabIndex) {}
    // The caption of the "申请发言" button.
    virtual void setSpeakButtonText(const QString &text) {}
    // Answers a movie stream acceptance of that participant (30-byte GBK name).
    virtual void SendReturnMovieSetting(const char *gbkName) {}
};
