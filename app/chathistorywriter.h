#pragma once

// Saves the chat history off the receive and GUI threads. Notices and chat
// lines are queued, stamped with the time they were added; one writer thread
// stores whatever has gathered with one load and one save of the file, so a
// burst of lines costs one rewrite instead of one per line. The choice of
// the login name is queued in the same order, so a line stores exactly what
// it would have stored had it been written at once.
//
// Threads: add, selectUser and flush are safe from any thread. The owner
// (the session) destroys the writer after the threads that add lines have
// ended; the destructor writes everything still queued, then joins.

#include "chatMessage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class ChatHistoryWriter
{
public:
    explicit ChatHistoryWriter(CChatMessage &history);
    ~ChatHistoryWriter();
    ChatHistoryWriter(const ChatHistoryWriter &) = delete;
    ChatHistoryWriter &operator=(const ChatHistoryWriter &) = delete;

    // Makes sure the file exists and selects the login name (UTF-8) whose
    // lines are stored (CChatMessage::Init and SetUser).
    void selectUser(const std::string &name);
    // Queues one line (UTF-8) for the current login name.
    void add(const std::string &line);
    // Waits until everything queued before the call is in the file.
    void flush();

private:
    struct Job {
        enum class Kind { Line, SelectUser } kind;
        CChatMessage::StampedLine text;
    };
    void run();
    void write(std::deque<Job> &jobs);
    std::uint64_t enqueue(Job job);

    CChatMessage &history_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<Job> queue_;
    std::uint64_t queuedCount_ = 0;
    std::uint64_t writtenCount_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
