/*
 * Keeps the session's requests in plain public fields for a test to read, and answers or ignores
 * the rest. Calls arrive either directly through SessionWindow or as posted custom events through
 * event(). The lists and pictures are written under the public mutex, so a test takes it before
 * reading them while other threads still run; the two atomics need no lock.
 */
#pragma once

// A stand-in main window for the session's video tests (binding decoders to
// windows, the session's media sink): records what the session asks of it.

#include "customevents.h"
#include "eventtarget.h"
#include "sessionwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace mediatest {

class FakeWindow : public QObject, public SessionWindow
{
public:
    void showInformation(const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    void setModeActions(bool) override {}
    void SetUserStatus() override {}
    void OnPlaySound() override {}

    void setVideoWindowUpdates(int window, bool enabled) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        updatesChanged.emplace_back(window, enabled);
    }
    void showNoVideoPicture(int window) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        noVideo.push_back(window);
    }
    void showShareTab(int tab) override { lastTab = tab; }
    void handleSetPixmap(const QImage &picture) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        screenPicture = picture;
        // Compares against the thread the application object lives in, so a QCoreApplication must
        // exist before a picture arrives.
        pictureOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++screenPictures;
    }

    bool event(QEvent *e) override
    {
        // Types from QEvent::User up are the application's own: they are noted by number and end
        // here. Lower ones, such as timers and deferred deletes, must still reach QObject.
        if (e->type() >= QEvent::User) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(static_cast<int>(e->type()));
            if (e->type() == static_cast<QEvent::Type>(ZEvent::DocumentPictureReady))
                documentPicture = ZEvent::payloadOf<QImage>(e);
            return true;
        }
        return QObject::event(e);
    }

    std::mutex mutex;
    std::vector<std::pair<int, bool>> updatesChanged;
    std::vector<int> noVideo;
    std::vector<int> events;
    std::atomic<int> lastTab{0};
    QImage screenPicture;
    QImage documentPicture; // carried by event 1108
    bool pictureOnGuiThread = false;
    std::atomic<int> screenPictures{0};
};

} // namespace mediatest
