/*
 * Forwards the movie player's calls to the session on the calling thread: packets and the request
 * to the room are passed on directly, refusals become events posted to the main window.
 */
#include "sessionmoviesink.h"

#include "zembrica.h"
#include "customevents.h"

SessionMovieSink::SessionMovieSink(Zembrica &session)
    : session_(session)
{
}

int SessionMovieSink::sendMessage(const char *data, int size)
{
    return session_.sendFrame(data, size);
}

Wire::NameField SessionMovieSink::senderName() const
{
    return session_.ownName();
}

void SessionMovieSink::askRoom()
{
    session_.SendMovieASKData(0, session_.ownName().data());
}

void SessionMovieSink::refuseMovie(MovieRefusal reason)
{
    // A reason other than these two posts nothing.
    if (reason == MovieRefusal::OverBitRate)
        session_.postToMainWindow(ZEvent::MovieOverBitrate);
    else if (reason == MovieRefusal::OverSize)
        session_.postToMainWindow(ZEvent::MovieOverSize);
}
