#pragma once

#include <QList>

class QGridLayout;
class QLabel;
class QObject;
class QString;
class QWidget;

// The video windows of the meeting window, numbered as the session binds
// them: the 25 tiles of the video page (0 to 24), the two caption bars of
// the two-tile layout (25, 26) and the share pages' picture-in-picture
// windows (27 screen, 28 document). It makes them and places the tiles of
// each layout in the video page's grid; what a window shows is the
// session's (its bindings and decoders); the layout's name on the tab,
// the full screen and the menus are the video wall's (VideoWall).
//
// Threads: GUI thread only. The video wall owns it; the windows are
// widgets of the pages, so the pages free them.
class VideoWindows
{
public:
    // The tiles and the bars go on the page and into its grid; the filter
    // (the video wall) sees the tiles' events.
    VideoWindows(QWidget &videoPage, QGridLayout &grid, QObject &tileEventFilter);

    // Adds a share page's picture-in-picture window, over the host label.
    void addPictureInPicture(QLabel &host, const QString &name);

    // nullptr for a number that has no window.
    QLabel *window(int number) const { return windows_.value(number); }
    bool contains(const QWidget *widget) const;
    const QList<QLabel *> &windows() const { return windows_; }

    // Every window hidden and out of the grid.
    void hideAll();
    // The layout of that many tiles (one of the layouts the wall offers:
    // 1, 2, 4, 6, 8, 9, 12, 16, 25): the others hidden, its tiles shown in
    // their cells; a count without a layout shows none.
    void place(int tileCount);
    // The grid sets its tiles' sizes now, not at the next event loop turn.
    void settle();

private:
    QWidget &videoPage_;
    QGridLayout &grid_;
    QList<QLabel *> windows_;
};
