#pragma once

// Which participant each video window shows in the chairman's rotation
// ("视频轮巡") and in the one-off assignment ("视频非同步切换").
//
// The chosen names are kept in ascending order, unique. Each window
// remembers the position of the name it shows (none at the start). A
// rotation step starts after the last window's name (skipping the name that
// window 0 shows), and gives the windows the following names in turn,
// wrapping at the end; a name whose participant has left is passed over.
// A step in which none of the chosen participants is present any more ends
// at the first window that finds nobody: the remaining windows keep what
// they show.
//
// Plain data, no threads.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TurnVideoPlan
{
public:
    struct Assignment {
        int window = 0;
        QString name;
    };
    using IsPresent = std::function<bool(const QString &name)>;

    // The chosen names (sorted and made unique here) over `windows` windows,
    // none showing anybody yet.
    TurnVideoPlan(QStringList names, int windows);

    const QStringList &names() const { return names_; }
    int windowCount() const { return static_cast<int>(current_.size()); }
    // The name window w shows; empty when none.
    QString shownBy(int window) const;

    // One rotation step: the windows that take a new name, in window order.
    std::vector<Assignment> rotate(const IsPresent &isPresent);
    // The one-off assignment: window w gets the w-th name, wrapping when
    // there are fewer names than windows; presence is not asked.
    std::vector<Assignment> assignOnce();

    // The rotation's timer period: an interval below one second would send
    // the server a new selection at every pass of the event loop.
    static int intervalMs(int seconds);

private:
    int next(int position) const;

    QStringList names_;
    std::vector<int> current_; // position in names_, -1 none
};
