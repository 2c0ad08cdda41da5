#pragma once

#include <QString>

#include <functional>

class QWidget;
class Zembrica;

// Opening the meeting window once a room has been entered, from the room
// choice or directly from the login dialog (room assigned by the server).
// The dialogs do not know the window's class: the program installs how the
// window is made, and keeps (and at the end deletes) what it makes.
namespace MeetingEntry {

enum Visibility { VisibleDuringSplash, HiddenUntilSplash };

// Makes the meeting window and returns it, still owned by whoever installed
// the factory.
using WindowFactory = std::function<QWidget *()>;
void setWindowFactory(WindowFactory factory);

// Creates the meeting window and publishes it to the session only after its
// constructor has returned. Without a factory there is none.
void createMeetingWindow(Zembrica &session);

// Starts the audio mixing, enters a chairman into the chairman list and shows
// the window maximised (hidden again at once when it is to appear only after
// its splash).
void startMeeting(Zembrica &session, Visibility visibility);

// Whether the running kernel's major version is greater than 5.
bool checkKernelVersion();
bool kernelMajorAbove5(const QString &release);

} // namespace MeetingEntry
