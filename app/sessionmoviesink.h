#pragma once

// The session's side of the chairman's movie player: its packets go to the
// socket, its request to the room is message 63 and its refusals are the
// meeting window's events 1131 and 1132. Safe from any thread.

#include "SendMovieData.h"

class Zembrica;

class SessionMovieSink : public MovieSink
{
public:
    explicit SessionMovieSink(Zembrica &session);

    int sendMessage(const char *data, int size) override;
    Wire::NameField senderName() const override;
    void askRoom() override;
    void refuseMovie(MovieRefusal reason) override;

private:
    Zembrica &session_;
};
