#pragma once

// The entry of a menu bar (or of its submenus) with the given text.

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

inline QAction *findEntry(const QList<QAction *> &actions, const QString &text)
{
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = findEntry(action->menu()->actions(), text))
                return inner;
        }
    }
    return nullptr;
}
