#pragma once

// The menu entry with this text among the actions and their sub-menus
// (a window's menuBar()->actions()); nullptr when there is none.

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

inline QAction *findMenuEntry(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = findMenuEntry(action->menu()->actions(), text))
                return inner;
        }
    }
    return nullptr;
}
