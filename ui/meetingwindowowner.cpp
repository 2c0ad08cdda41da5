#include "meetingwindowowner.h"

#include "mainwindow.h"
#include "meetingentry.h"

MeetingWindowOwner::MeetingWindowOwner()
{
    MeetingEntry::setWindowFactory([this]() -> QWidget * {
        // One meeting window: a later room entry gets a new one.
        window_.reset();
        window_ = std::make_unique<MainWindow>();
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        return window_.get();
    });
}

MeetingWindowOwner::~MeetingWindowOwner()
{
    MeetingEntry::setWindowFactory(nullptr);
    window_.reset();
}

void MeetingWindowOwner::shutdown()
{
    if (window_)
        window_->shutdown();
}
