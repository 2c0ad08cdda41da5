#pragma once

#include "sessionrecords.h"

#include <QString>
#include <QStringList>

#include <functional>

class ClickedLabel;
class PlayLists;
class QDockWidget;
class QListWidget;
class QPoint;
class QWidget;
class RoomUserLists;
struct RoomState;

// The meeting window's user list dock: one row per participant of the room
// with a chairman mark, the name and four stream icons (microphone, camera,
// document, screen) that show whether that stream is played here, and the
// list's "查找用户…" menu. A click on an icon is checked (the row still
// names that user, the user offers the stream, chairman control allows the
// switch) and its picture turned; what the switch does is the window's
// (its Parts' stream commands).
//
// Threads: GUI thread only. The session's user list changes reach it as the
// window's events (UserListChanged), which the window hands on. The window
// owns it and the dock; the list widget is the dock's child.
class UserListDock
{
public:
    struct Hooks {
        // The own name (its row is not a recipient of chat).
        std::function<QString()> ownName;
        // Whether the user's video is shown in a window here.
        std::function<bool(const char *name)> isVideoWatched;
        // Starts (played false) or stops playing the user's stream; kind is
        // "audio", "video", "file" or "screen".
        std::function<void(const QString &kind, const char *name, bool played)> switchStream;
        // Tells the user why a click did nothing.
        std::function<void(const QString &text)> refuse;
    };

    // The list is made in the dock; the menus and the find box open over
    // dialogParent (the window). users: the rows; playLists: who is
    // chairman, who offers and who is played what; room: whether chairman
    // control keeps a member from switching.
    UserListDock(QDockWidget &dock, QWidget &dialogParent, const RoomUserLists &users, const PlayLists &playLists,
                 const RoomState &room, Hooks hooks);

    // The rows anew from the session's user list, and the dock's title with
    // their count. Returns the participants but this user, in list order.
    QStringList rebuild();
    // The list's context menu at a point of its viewport: finds a user.
    void showFindMenu(const QPoint &point);

    QListWidget *listWidget() const { return list_; }

private:
    QWidget *makeRow(const CPlayerData &user, int row);
    void onStreamIconClicked(ClickedLabel *icon);
    bool isPlayed(const QString &kind, const QByteArray &gbkName) const;

    QDockWidget &dock_;
    QWidget &dialogParent_;
    const RoomUserLists &users_;
    const PlayLists &playLists_;
    const RoomState &room_;
    const Hooks hooks_;
    QListWidget *list_ = nullptr;
};
