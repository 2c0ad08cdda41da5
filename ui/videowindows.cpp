/*
 * Creates the video page's windows and arranges them in its grid. A window's number is its
 * position in one list, filled first with the tiles, then the two bars, then the
 * picture-in-picture windows, so the order of creation matters. A static table maps a tile count
 * to cells naming those numbers; placing a layout clears the grid, then adds and shows the windows
 * listed. Settling afterwards applies the new geometry at once.
 */
#include "videowindows.h"

#include "meetingstate.h"

#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QString>

namespace {

const char kBlackWindowStyle[] = "QLabel{background-color:rgb(0, 0, 0);}";

// One tile's place in a layout: window number, row, column, row span,
// column span.
struct Cell {
    int window;
    int row;
    int column;
    int rowSpan;
    int columnSpan;
};

// Fills the grid row by row, each tile taking one cell. With 3 columns, window 7 lands in row 7 /
// 3 = 2, column 7 % 3 = 1. The columns must not be zero.
QList<Cell> gridCells(int count, int columns)
{
    QList<Cell> cells;
    for (int k = 0; k < count; ++k)
        cells.append({k, k / columns, k % columns, 1, 1});
    return cells;
}

const QMap<int, QList<Cell>> &layouts()
{
    // Built once, on first use. In the uneven layouts window 0 is the large tile: with 6 it covers
    // 2x2 of a 3x3 grid, with 8 it covers 3x3 of a 4x4 grid, and the others run down the right
    // side and along the bottom row.
    static const QMap<int, QList<Cell>> cellsByCount = {
        {1, {{0, 0, 0, 1, 1}}},
        // The two tiles between their caption bars.
        {2, {{25, 0, 0, 1, 4}, {0, 1, 0, 2, 2}, {1, 1, 2, 2, 2}, {26, 3, 0, 1, 4}}},
        {4, gridCells(4, 2)},
        {6, {{0, 0, 0, 2, 2}, {1, 0, 2, 1, 1}, {2, 1, 2, 1, 1}, {3, 2, 0, 1, 1}, {4, 2, 1, 1, 1}, {5, 2, 2, 1, 1}}},
        {8,
         {{0, 0, 0, 3, 3},
          {1, 0, 3, 1, 1},
          {2, 1, 3, 1, 1},
          {3, 2, 3, 1, 1},
          {4, 3, 3, 1, 1},
          {5, 3, 0, 1, 1},
          {6, 3, 1, 1, 1},
          {7, 3, 2, 1, 1}}},
        {9, gridCells(9, 3)},
        {12, gridCells(12, 3)},
        {16, gridCells(16, 4)},
        {25, gridCells(25, 5)},
    };
    return cellsByCount;
}

// A picture on a video window is drawn at the window's size and never sets
// it: with the picture's own size as its minimum (352x288 for the no-video
// picture) the 25-tile wall alone would need 2024x1572 pixels.
void scalePictureToWindow(QLabel *label)
{
    label->setScaledContents(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

// A window with no picture yet: black, hidden.
QLabel *makeBlackWindow(QWidget *parent, const QString &name)
{
    auto *window = new QLabel(parent);
    window->setObjectName(name);
    window->setFocusPolicy(Qt::StrongFocus);
    window->setAlignment(Qt::AlignCenter);
    scalePictureToWindow(window);
    window->setText(QString());
    window->setStyleSheet(QString::fromUtf8(kBlackWindowStyle));
    window->hide();
    return window;
}

} // namespace

VideoWindows::VideoWindows(QWidget &videoPage, QGridLayout &grid, QObject &tileEventFilter)
    : videoPage_(videoPage), grid_(grid)
{
    // Object names count from 1 but window numbers from 0, so "video1" is window 0. The two-tile
    // layout looks for the bars at 25 and 26, which holds only while this loop makes exactly 25
    // tiles.
    for (int i = 1; i <= MeetingState::kWallTileCount; ++i) {
        auto *tile = new QLabel(&videoPage_);
        tile->setObjectName(QStringLiteral("video%1").arg(i));
        tile->setFocusPolicy(Qt::StrongFocus);
        tile->setAlignment(Qt::AlignCenter);
        scalePictureToWindow(tile);
        tile->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
        tile->installEventFilter(&tileEventFilter);
        tile->hide();
        windows_.append(tile);
    }
    windows_.append(makeBlackWindow(&videoPage_, QStringLiteral("video30")));
    windows_.append(makeBlackWindow(&videoPage_, QStringLiteral("video31")));
}

// The window takes the next free number, so the order of calls decides which page gets which. It
// is a child of the host label, not of the video page, and no layout cell names it. With updates
// disabled, Qt does not paint it.
void VideoWindows::addPictureInPicture(QLabel &host, const QString &name)
{
    QLabel *window = makeBlackWindow(&host, name);
    window->setUpdatesEnabled(false);
    windows_.append(window);
}

bool VideoWindows::contains(const QWidget *widget) const
{
    for (const QLabel *window : windows_) {
        if (window == widget)
            return true;
    }
    return false;
}

void VideoWindows::hideAll()
{
    for (QLabel *window : windows_) {
        // Taking a widget out of the grid neither hides it nor changes its parent, so both steps
        // are needed. For a window that is not in the grid, the removal does nothing.
        grid_.removeWidget(window);
        window->hide();
    }
}

void VideoWindows::place(int tileCount)
{
    // Clearing first keeps tiles of the previous layout from lingering: going from 25 to 4,
    // windows 4 to 24 stay hidden and windows 0 to 3 get new cells.
    hideAll();
    for (const Cell &cell : layouts().value(tileCount)) {
        QLabel *window = windows_.value(cell.window);
        grid_.addWidget(window, cell.row, cell.column, cell.rowSpan, cell.columnSpan);
        window->show();
    }
}

void VideoWindows::settle()
{
    grid_.activate();
}
