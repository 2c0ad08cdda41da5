#pragma once

// An X server of the test program's own (Xvfb) with the screens a test
// needs, e.g. a 1366x768 desktop or two monitors, whatever display the
// test runs under. Start it before the application object exists (a
// namespace-scope initialiser): it points Qt at itself (DISPLAY and the xcb
// platform). The server ends with the object.
//
//   const PrivateXServer xserver({"1366x768x24"});
//   ...
//   if (!xserver.running()) GTEST_SKIP() << "Xvfb is not installed";

#include <string>
#include <sys/types.h>
#include <vector>

class PrivateXServer
{
public:
    // One "WIDTHxHEIGHTxDEPTH" per X screen.
    explicit PrivateXServer(const std::vector<std::string> &screens);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool running() const { return pid_ > 0; }
    // The server's process (a benchmark reads its CPU time); -1 when none.
    pid_t pid() const { return pid_; }
    // ":N", empty when the server did not start.
    std::string display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
