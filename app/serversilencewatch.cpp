#include "serversilencewatch.h"

#include <algorithm>

void ServerSilenceWatch::start(Clock::time_point now)
{
    lastHeard_ = now;
    lastKeepAlive_ = Clock::time_point{};
    keepAlives_ = 0;
    longestInterval_ = Clock::duration{};
    acknowledgements_ = -1;
    waiting_ = false;
}

void ServerSilenceWatch::heard(Clock::time_point now)
{
    lastHeard_ = now;
}

void ServerSilenceWatch::acknowledgementsCounted(std::int64_t total, bool waiting, Clock::time_point now)
{
    // The first count is where counting starts, not news.
    if (acknowledgements_ >= 0 && total != acknowledgements_)
        lastHeard_ = now;
    acknowledgements_ = total;
    if (waiting && !waiting_)
        waitingSince_ = now;
    waiting_ = waiting;
}

void ServerSilenceWatch::keepAliveArrived(Clock::time_point now)
{
    // The longest interval seen: a server slow with one keep-alive is given
    // that much time from then on.
    if (keepAlives_ > 0)
        longestInterval_ = std::max(longestInterval_, now - lastKeepAlive_);
    lastKeepAlive_ = now;
    if (keepAlives_ < kKeepAlivesToLearn)
        ++keepAlives_;
}

std::chrono::milliseconds ServerSilenceWatch::allowedSilence() const
{
    if (keepAlives_ < kKeepAlivesToLearn)
        return std::chrono::milliseconds::zero();
    const auto intervals = std::chrono::duration_cast<std::chrono::milliseconds>(longestInterval_ * kMissedKeepAlives);
    return std::max(intervals, kShortestSilence);
}

std::chrono::milliseconds ServerSilenceWatch::silenceAt(Clock::time_point now) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - lastHeard_);
}

bool ServerSilenceWatch::silentTooLong(Clock::time_point now) const
{
    // An acknowledgement owed that long: a server that is there, keep-alive
    // or not, would have sent it (and would have been heard since).
    if (waiting_ && now - std::max(lastHeard_, waitingSince_) > kShortestSilence)
        return true;
    const std::chrono::milliseconds allowed = allowedSilence();
    return allowed > std::chrono::milliseconds::zero() && silenceAt(now) > allowed;
}
