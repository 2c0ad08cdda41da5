#pragma once

// The member's side of a chairman's movie: the receiver of the stream (its
// threads stopped by the session's shutdown once the receive thread has
// ended), the movie's sample rate from the last settings block, and the
// chairman whose offer was the last one, with whether that offer still
// waits for the meeting window.
//
// Threads: the receive thread (offers, settings, packets), the GUI thread
// (answers, the movie output), the movie's own threads inside the
// receiver. The offer is guarded by a private lock; the rate is an atomic.

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CReceiveMovieData;

class MovieStream
{
public:
    MovieStream();
    ~MovieStream();
    MovieStream(const MovieStream &) = delete;
    MovieStream &operator=(const MovieStream &) = delete;

    CReceiveMovieData &receiver() { return *receiver_; }

    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int rate) { sampleRate_ = rate; }

    // Asks the window about an offer: false when it could not be asked.
    using AskWindow = std::function<bool(const QByteArray &requester)>;
    // An offer from requester; it waits when ask fails (no window yet).
    void offer(const QByteArray &requester, const AskWindow &ask);
    // An offer that waited is asked now, once.
    void askWaitingOffer(const AskWindow &ask);
    // The chairman who offered the last movie (GBK; empty when none).
    QByteArray requester() const;
    void setRequester(const QByteArray &gbkName);

private:
    const std::unique_ptr<CReceiveMovieData> receiver_;
    std::atomic<int> sampleRate_{48000};
    mutable std::mutex mutex_; // requester_, offerWaiting_
    QByteArray requester_;
    bool offerWaiting_ = false;
};
