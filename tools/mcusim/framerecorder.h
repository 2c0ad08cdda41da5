#pragma once

// Writes one line per received frame so tests can see what the client sent:
//   MS CONN TYPE TOTAL HEX      a frame (HEX: the payload, may be empty)
//   MS CONN connect | disconnect
//   MS CONN bad MARKER TOTAL    a head the server refused (connection dropped)
//   MS CONN to TYPE TOTAL HEX   a frame the server sent to a participant
//                               without a connection (config "online", "join")
// MS counts from the server's start. Each line is flushed at once. Password
// fields of login records are zeroed before they are written.

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class FrameRecorder
{
public:
    bool open(const std::string &path);
    void frame(int connection, int type, const QByteArray &payload);
    void event(int connection, const char *what);
    void badHead(int connection, unsigned marker, int total);
    void delivered(int participant, const std::vector<char> &frame);

private:
    void line(const std::string &text);

    std::mutex mutex_;
    std::FILE *file_ = nullptr;
};
