/*
 * Forks an Xvfb child, reads the display number it chose from a pipe, and then points DISPLAY and
 * Qt's platform at it. The members are set only once a number has come, so after a failed start
 * running() is false and the destructor does nothing.
 */
#include "privatexserver.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The ten seconds apply to each byte, not to the whole number.
        if (poll(&ready, 1, 10000) <= 0)
            return std::string(); // never came up
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return std::string();
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

PrivateXServer::PrivateXServer(const std::vector<std::string> &screens)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp"};
    // {"1366x768x24"} becomes "-screen 0 1366x768x24".
    for (std::size_t i = 0; i < screens.size(); ++i) {
        arguments.push_back("-screen");
        arguments.push_back(std::to_string(i));
        arguments.push_back(screens[i]);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only if execvp() fails; _exit() skips the exit handlers and buffers copied from
        // the parent.
        _exit(127);
    }
    // While the parent kept its write end open, read() would not see the pipe end when the child
    // exits early.
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return;
    }
    const std::string number = readDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    if (number.empty()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return;
    }
    pid_ = child;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

PrivateXServer::~PrivateXServer()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Collects the ended child, so that no zombie process stays behind.
    waitpid(pid_, nullptr, 0);
}
