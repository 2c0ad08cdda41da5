#pragma once

// The X display the programs of a test run on (its ProgramDisplay), seen
// the way a user sees it: top-level windows by their title, keys pressed on
// them. Uses xdotool (installed by scripts/setup.sh).

#include <QString>

#include <chrono>

namespace XDisplay {

// The id of a top-level window of the process whose title contains the
// text, waiting (with Qt events processed) until one shows; empty when none
// did in time.
QString waitForWindow(qint64 processId, const QString &titlePart, std::chrono::milliseconds timeout);

// Gives the window the keyboard focus and presses the key on it (an xdotool
// key name such as "Return").
bool pressKey(const QString &window, const QString &key);

} // namespace XDisplay
