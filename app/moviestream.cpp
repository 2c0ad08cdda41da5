/*
 * Remembers the last movie offer and whether it still has to be put to the window.
 */
#include "moviestream.h"

#include "receivemoviedata.h"

MovieStream::MovieStream()
    : receiver_(std::make_unique<CReceiveMovieData>())
{
}

MovieStream::~MovieStream() = default;

void MovieStream::offer(const QByteArray &requester, const AskWindow &ask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requester_ = requester;
    // The callback runs with mutex_ held, and the mutex is not recursive: ask must not call this
    // object's offer or requester functions.
    offerWaiting_ = !ask(requester_);
}

void MovieStream::askWaitingOffer(const AskWindow &ask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (offerWaiting_ && ask(requester_))
        offerWaiting_ = false;
}

QByteArray MovieStream::requester() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requester_;
}

void MovieStream::setRequester(const QByteArray &gbkName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requester_ = gbkName;
}
