/*
 * Callers on any thread append jobs to a queue under the mutex, and one thread takes the whole
 * queue at once and writes it to the history with the mutex released. Two running counts, jobs
 * queued and jobs written, let flush know when its share is done.
 */
#include "chathistorywriter.h"

#include <utility>
#include <vector>

// thread_ is the last member declared, so the mutex, queue and counts exist before run() uses
// them.
ChatHistoryWriter::ChatHistoryWriter(CChatMessage &history)
    : history_(history), thread_([this] { run(); })
{
}

ChatHistoryWriter::~ChatHistoryWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The thread empties the queue before it ends: nothing added is lost.
    thread_.join();
}

std::uint64_t ChatHistoryWriter::enqueue(Job job)
{
    std::uint64_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        count = ++queuedCount_;
    }
    wake_.notify_one();
    return count;
}

void ChatHistoryWriter::selectUser(const std::string &name)
{
    enqueue(Job{Job::Kind::SelectUser, {std::string(), name}});
}

void ChatHistoryWriter::add(const std::string &line)
{
    enqueue(Job{Job::Kind::Line, {CChatMessage::stampNow(), line}});
}

void ChatHistoryWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // With 5 jobs queued and 3 written, this waits for the count 5; jobs added later do not raise
    // the target.
    const std::uint64_t target = queuedCount_;
    written_.wait(lock, [this, target] { return writtenCount_ >= target; });
}

void ChatHistoryWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and all written
        std::deque<Job> jobs;
        jobs.swap(queue_);
        lock.unlock();
        const std::size_t count = jobs.size();
        write(jobs);
        lock.lock();
        writtenCount_ += count;
        written_.notify_all();
    }
}

// For line a, line b, user x, line c, the first two are stored under the earlier name before x is
// selected, then c under x.
void ChatHistoryWriter::write(std::deque<Job> &jobs)
{
    std::vector<CChatMessage::StampedLine> lines;
    auto storeLines = [this, &lines] {
        history_.AddMessages(lines);
        lines.clear();
    };
    for (Job &job : jobs) {
        if (job.kind == Job::Kind::Line) {
            lines.push_back(std::move(job.text));
            continue;
        }
        storeLines();
        history_.Init();
        history_.SetUser(job.text.line);
    }
    storeLines();
}
