#pragma once

#include <QString>

// Opening the meeting window once a room has been entered, from the room
// choice or directly from the login dialog (room assigned by the server).
namespace MeetingEntry {

enum Visibility { VisibleDuringSplash, HiddenUntilSplash };

// Creates the one meeting window and publishes it to the session only after
// its constructor has returned.
void createMeetingWindow();

// Starts the audio mixing, enters a chairman into the chairman list and shows
// the window maximised (hidden again at once when it is to appear only after
// its splash).
void startMeeting(Visibility visibility);

// Whether the running kernel's major version is greater than 5.
bool checkKernelVersion();
bool kernelMajorAbove5(const QString &release);

} // namespace MeetingEntry
