/*
 * Collects named steps, then runs them in one pass under a single watchdog, whose limit is
 * totalled while steps are added.
 */
#include "shutdownsequence.h"

#include "shutdownwatchdog.h"

ShutdownSequence::ShutdownSequence(std::chrono::milliseconds limit)
    : limit_(limit)
{
}

void ShutdownSequence::add(const char *name, std::function<void()> step)
{
    steps_.emplace_back(name, std::move(step));
}

void ShutdownSequence::add(const char *name, std::chrono::milliseconds ownLimit, std::function<void()> step)
{
    // With the default 10 s, a step bringing 5 s makes 15 s for the whole run.
    limit_ += ownLimit;
    add(name, std::move(step));
}

void ShutdownSequence::run()
{
    if (hasRun_)
        return;
    // Set before the steps, so one that calls run again returns at once.
    hasRun_ = true;
    ShutdownWatchdog watchdog(limit_);
    for (const auto &step : steps_) {
        watchdog.step(step.first);
        if (log_)
            log_(step.first);
        if (step.second)
            step.second();
    }
}

std::vector<std::string> ShutdownSequence::names() const
{
    std::vector<std::string> names;
    for (const auto &step : steps_)
        names.emplace_back(step.first);
    return names;
}
