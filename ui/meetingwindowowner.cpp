/*
 * Registers a factory that makes the meeting window on demand, keeps that window alive between
 * calls, and clears away other top-level windows at the end.
 */
#include "meetingwindowowner.h"

#include "mainwindow.h"
#include "meetingentry.h"
#include "zembrica.h"

#include <QApplication>
#include <QPointer>

MeetingWindowOwner::MeetingWindowOwner(Zembrica &session, std::function<void()> onMeetingEnded)
    : session_(session), onMeetingEnded_(std::move(onMeetingEnded))
{
    MeetingEntry::setWindowFactory([this]() -> QWidget * {
        // One meeting window: a later room entry gets a new one.
        window_.reset();
        window_ = std::make_unique<MainWindow>(session_);
        // The unique_ptr owns the window, so closing it must not delete it as well.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        if (onMeetingEnded_)
            QObject::connect(window_.get(), &MainWindow::meetingEnded, window_.get(), onMeetingEnded_);
        return window_.get();
    });
}

MeetingWindowOwner::~MeetingWindowOwner()
{
    // The factory captures this and must be gone before the owner is.
    MeetingEntry::setWindowFactory(nullptr);
    window_.reset();
}

WindowShutdown MeetingWindowOwner::shutdownHooks()
{
    return window_ ? window_->shutdownHooks() : WindowShutdown();
}

void freeOtherTopLevelWindows(const QWidget *meetingWindow)
{
    // Deleting one window may delete another in the list; its QPointer then turns null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != meetingWindow && !window->parentWidget())
            windows << window;
    }
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}
