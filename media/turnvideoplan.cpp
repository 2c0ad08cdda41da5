/*
 * Deals a sorted, duplicate-free list of names out to the windows, remembering list positions
 * rather than names so that a rotation can continue from wherever the last deal, of either kind,
 * stopped.
 */
#include "turnvideoplan.h"

#include <algorithm>

TurnVideoPlan::TurnVideoPlan(QStringList names, int windows)
    : names_(std::move(names))
    , current_(static_cast<std::size_t>(std::max(windows, 0)), -1)
{
    names_.sort();
    names_.removeDuplicates();
}

QString TurnVideoPlan::shownBy(int window) const
{
    if (window < 0 || window >= windowCount() || current_[window] < 0)
        return QString();
    return names_.at(current_[window]);
}

int TurnVideoPlan::next(int position) const
{
    // An unset position (-1) leads to 0, as the last one does.
    return position < 0 || position + 1 >= names_.size() ? 0 : position + 1;
}

std::vector<TurnVideoPlan::Assignment> TurnVideoPlan::rotate(const IsPresent &isPresent)
{
    std::vector<Assignment> changes;
    if (names_.isEmpty() || current_.empty())
        return changes;
    int p = 0;
    if (current_.front() >= 0) {
        p = next(current_.back());
        // With 3 names in 3 windows at positions 0, 1, 2 the step would start at 0 again and
        // change nothing; skipping to 1 gives 1, 2, 0.
        if (p == current_.front())
            p = next(p);
    }
    for (int w = 0; w < windowCount(); ++w) {
        int tried = 0;
        // The count limits the search to one pass over the list; with nobody present it would
        // otherwise never end.
        while (tried < names_.size() && !isPresent(names_.at(p))) {
            p = next(p);
            ++tried;
        }
        if (tried == names_.size())
            break; // nobody chosen is present: the other windows stay as they are
        current_[w] = p;
        changes.push_back({w, names_.at(p)});
        p = next(p);
    }
    return changes;
}

std::vector<TurnVideoPlan::Assignment> TurnVideoPlan::assignOnce()
{
    std::vector<Assignment> changes;
    if (names_.isEmpty())
        return changes;
    for (int w = 0; w < windowCount(); ++w) {
        current_[w] = w % names_.size();
        changes.push_back({w, names_.at(current_[w])});
    }
    return changes;
}

int TurnVideoPlan::intervalMs(int seconds)
{
    return std::max(seconds, 1) * 1000;
}
