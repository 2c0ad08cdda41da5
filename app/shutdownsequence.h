#pragma once

// The program's one shutdown order: a list of named steps, run once, in the
// order they were added. A watchdog bounds the whole run (the limit, plus
// the own limits of the steps that have one); should a step hang
// in a device or network call, the watchdog names it and ends the process
// (ShutdownWatchdog). Each step's name goes to the log, when one is set,
// before the step runs.
//
// GUI thread (the steps close what the GUI thread made).

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ShutdownSequence
{
public:
    static constexpr std::chrono::seconds kDefaultLimit{10};

    explicit ShutdownSequence(std::chrono::milliseconds limit = kDefaultLimit);

    // name: a string literal.
    void add(const char *name, std::function<void()> step);
    // A step that ends itself within a bound of its own (it stops what it
    // waits for then): the watchdog's limit grows by that bound, so the
    // step is never cut short by the watchdog.
    void add(const char *name, std::chrono::milliseconds ownLimit, std::function<void()> step);
    void setLog(std::function<void(const char *name)> log) { log_ = std::move(log); }
    // Runs every step once; a second call does nothing.
    void run();

    std::vector<std::string> names() const;

private:
    std::chrono::milliseconds limit_;
    std::vector<std::pair<const char *, std::function<void()>>> steps_;
    std::function<void(const char *)> log_;
    bool hasRun_ = false;
};
