#pragma once

#include <chrono>
#include <functional>

// Processes Qt events until the condition holds or the timeout passes.
// Returns whether the condition held. Tests wait on conditions, never on
// fixed sleeps.
bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
