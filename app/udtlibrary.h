#pragma once

// UDT's process-wide state: its garbage-collection thread and the threads of
// each UDP multiplexer live from UDT::startup to UDT::cleanup. Every
// connection of the program shares one start-up, made before the first
// connect; the clean-up is a step of the shutdown sequence, after every
// sender and reader has stopped, and ends those threads. A connection made
// after a clean-up (a test's next session) starts UDT again.
//
// Safe from any thread.
namespace UdtLibrary {

// UDT::startup unless UDT is started already.
void start();
// UDT::cleanup when UDT was started; nothing otherwise.
void cleanup();
bool isStarted();

} // namespace UdtLibrary
