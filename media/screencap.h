#pragma once

// The screen and document-area grabbers. Both run on the GUI thread (the
// main window's capture timers), reopen their channel's encoder when the
// grabbed size changes and hand the picture to the channel's sender.

#include <QObject>
#include <QSize>

#include <mutex>

class QScreen;

namespace GrabSize {
// Grabs smaller than this (either side) are skipped.
inline constexpr int kMinimumSide = 16;
// The desktop as it is encoded: both sides rounded down to multiples of 4.
QSize desktop(const QSize &screen);
// The video or screen page less its 40-pixel tool bar, rounded the same way.
QSize page(const QSize &page);
bool usable(const QSize &size);
} // namespace GrabSize

class screenCap : public QObject
{
    Q_OBJECT
public:
    explicit screenCap(QObject *parent = nullptr);

    // One grab for channel 1; nothing unless its sendScreen gate is set.
    void screenCapData();
    // Whole desktop (true) or the main window's video page (false).
    void setWholeDesktop(bool whole);
    bool wholeDesktop() const;

private:
    mutable std::mutex mutex_; // a grab and a change of the source stay apart
    bool wholeDesktop_ = true;
    int lastWidth = 0;
    int lastHeight = 0;
};
