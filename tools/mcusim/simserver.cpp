/*
 * Runs a conference server over UDT on a loopback address, for real peers and for simulated
 * participants that have no socket. Each accepted peer gets a detached reader thread that takes
 * one frame at a time, runs the scripted triggers around it and hands it to a handler chosen by
 * type. Handlers work on the shared connection list, routing and room state under mutex_ and queue
 * their replies in an Outbox. The Outbox is sent after the lock is released, so a slow peer does
 * not hold up that state. listen() has to succeed before acceptLoop() is run.
 */
#include "simserver.h"

#include "framerecorder.h"
#include "gbktext.h"
#include "mediahead.h"
#include "peerlink.h"
#include "wire.h"

#include <udt/udt.h>

#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

// One peer, or one participant whose socket stays INVALID_SOCK. It is held by shared pointer
// because the reader thread and queued Outbox entries can outlast its place in connections_. Three
// locks apply: sendMutex for writing, pauseMutex for the pause flag, and the server's mutex for
// the login and room fields.
struct SimServer::Connection {
    int id = 0;
    UDTSOCKET socket = UDT::INVALID_SOCK;
    // Held for a whole frame, since several threads may send to the same peer and their bytes must
    // not mix in the stream.
    std::mutex sendMutex;
    // Atomic because a command, a failed send and the reader thread may each look at it or clear
    // it.
    std::atomic<bool> open{true};
    int framesReceived = 0; // reader thread only
    // "pause" until "resume": the reader waits before its next frame.
    std::mutex pauseMutex;
    std::condition_variable resumed;
    bool paused = false;

    // Guarded by the server's mutex.
    bool loggedIn = false;
    QByteArray name; // GBK, as read from the login record
    // Drawn from a running counter at each accepted login, so logging in again gives a new number.
    int userId = 0;
    bool chairman = false;
    bool manager = false; // the super administrator's password was accepted
    // 0 means in no room; the relaying handlers return early on it.
    int roomId = 0;
    // Order of entry from a counter, not a time; inRoom() sorts by it.
    long long joined = 0;
    // The chairman whose movie this member accepted (64) and did not close (68).
    QByteArray watchingMovieOf;
    // The send gates last told (RoomRouting's streams): -1 none yet, 0 stop, 1 allow.
    std::array<int, RoomRouting::kStreams> gates{{-1, -1, -1, -1}};

    RoomRouting::Member member() const { return {name, chairman}; }

    // The exchange lets just one caller reach UDT::close, however many threads close at once. A
    // participant without a socket starts with open false, so its invalid handle is not closed.
    // Lifting the pause matters too: a reader waiting there would otherwise not wake to find its
    // socket gone, and disconnected() would not run.
    void close()
    {
        if (open.exchange(false))
            UDT::close(socket);
        setPaused(false);
    }

    // The flag changes under the lock so that a reader between its test and its wait cannot miss
    // the wake-up.
    void setPaused(bool on)
    {
        {
            std::lock_guard<std::mutex> lock(pauseMutex);
            paused = on;
        }
        resumed.notify_all();
    }

    // Called between frames, so a pause lets the frame in progress finish first.
    void waitWhilePaused()
    {
        std::unique_lock<std::mutex> lock(pauseMutex);
        resumed.wait(lock, [this] { return !paused; });
    }
};

namespace {
constexpr int kBadMarker = 0x0BADF00D;

// Builds a head alone, with marker and length taken as given, so that the scripted faults can
// announce lengths that do not match what follows. Wire::kHeadSize must be no smaller than
// CMsgHead for the copy to fit.
std::vector<char> head(std::int32_t marker, std::int32_t total, std::uint8_t type)
{
    std::vector<char> bytes(Wire::kHeadSize);
    const CMsgHead h{marker, total, type};
    std::memcpy(bytes.data(), &h, sizeof(h));
    return bytes;
}

// The type is cut to one byte: a scripted type of 300 would go out as 44.
std::vector<char> frame(int type, const QByteArray &payload)
{
    return Wire::buildFrame(static_cast<std::uint8_t>(type), payload.constData(),
                            static_cast<std::size_t>(payload.size()));
}

// Copies the record's memory as it lies, so the caller's local may go out of scope, and the
// structure's layout is what goes on the wire.
QByteArray bytesOf(const void *record, int size)
{
    return QByteArray(static_cast<const char *>(record), size);
}

// The pointer must lead to a name field of the wire's fixed size; the result is GBK bytes, ready
// to compare with Connection::name.
QByteArray field(const char *name)
{
    return GbkText::readField(name, Wire::kNameSize);
}

bool emptyField(const char *name)
{
    return field(name).isEmpty();
}

// A missing argument and one that is no decimal number both give the fallback, so "0x10" counts as
// absent rather than as 16.
int intArgument(const SimAction &action, int index, int fallback)
{
    bool ok = false;
    const int value = index < action.arguments.size() ? action.arguments[index].toInt(&ok) : 0;
    return ok ? value : fallback;
}

// Flushed line by line, because stdout is block buffered when it goes to a pipe or a file and a
// watching program would see the lines late.
void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QString shown(const QByteArray &gbk)
{
    return GbkText::toUnicode(gbk);
}
} // namespace

// roomContent_ is built from the member config_, as the parameter has already been moved from.
// That requires config_ to be declared before roomContent_ in the class.
SimServer::SimServer(SimConfig config, FrameRecorder *recorder)
    : config_(std::move(config))
    , recorder_(recorder)
    , roomContent_(config_.roomContent)
{
    config_.numberUsers();
    // The modes must stand before the participants are added, because adding one computes the
    // room's gates from the routing.
    for (const SimRoom &room : config_.rooms) {
        roomModes_[room.id] = {config_.chairmanControl, config_.recordingPermission, config_.chatSound};
        routing_.setChairmanControl(room.id, config_.chairmanControl != 0);
    }
    // Collects the presence frames of the configured participants and is dropped unsent: no peer
    // can be connected before listen().
    Outbox nobody;
    for (const SimParticipant &participant : config_.online)
        addParticipant(participant.name, participant.roomId, nobody, participant.chairman);
}

bool SimServer::listen(int port, const char *loopbackAddress)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The simulator serves this machine only.
    if (::inet_pton(AF_INET, loopbackAddress, &address.sin_addr) != 1
        || (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "mcusim: %s is not a loopback address\n", loopbackAddress);
        return false;
    }
    // The library has to be started before its first socket is made.
    UDT::startup();
    listener_ = UDT::socket(AF_INET, SOCK_STREAM, 0);
    if (UDT::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == UDT::ERROR
        || UDT::listen(listener_, 16) == UDT::ERROR) {
        std::fprintf(stderr, "mcusim: %s\n", UDT::getlasterror().getErrorMessage());
        return false;
    }
    int length = sizeof(address);
    // Reads the bound address back, so that with port 0, where the system picks a free port, port_
    // holds the real one.
    UDT::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    return true;
}

// Does not return; a failed accept is printed and the loop goes on. The reader threads are
// detached and use this object, so the server must outlive them.
void SimServer::acceptLoop()
{
    for (;;) {
        sockaddr_in peer{};
        int length = sizeof(peer);
        const UDTSOCKET socket = UDT::accept(listener_, reinterpret_cast<sockaddr *>(&peer), &length);
        if (socket == UDT::INVALID_SOCK) {
            std::fprintf(stderr, "mcusim: accept: %s\n", UDT::getlasterror().getErrorMessage());
            continue;
        }
        // A peer that vanished must not keep a closing thread for minutes.
        const linger shortLinger{1, 2};
        // The pair means linger on, for two seconds: closing waits at most that long for data not
        // yet delivered.
        UDT::setsockopt(socket, 0, UDT_LINGER, &shortLinger, sizeof(shortLinger));
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        {
            // The number is given and the connection listed before its thread starts, so the
            // reader's first frame already finds it in connections_.
            std::lock_guard<std::mutex> lock(mutex_);
            connection->id = nextConnectionId_++;
            connections_.push_back(connection);
        }
        if (recorder_)
            recorder_->event(connection->id, "connect");
        say(QStringLiteral("connection %1 opened").arg(connection->id));
        // The thread stores its own copy of the shared pointer, which keeps the connection alive
        // after disconnected() has taken it off the list.
        std::thread(&SimServer::readLoop, this, connection).detach();
    }
}

// Sends a keep-alive to each logged-in peer at a fixed interval, the first one after a full
// interval. Zero or a negative interval turns it off. Paused connections get it as well, since a
// pause stops only their reading.
void SimServer::keepAliveLoop()
{
    if (config_.keepAliveMs <= 0)
        return;
    const std::vector<char> keepAlive = frame(Wire::KeepAlive, QByteArray(1, '\0'));
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(config_.keepAliveMs));
        Outbox out;
        {
            // Locked just to pick the receivers; sleeping or sending under this lock would stop
            // every handler.
            std::lock_guard<std::mutex> lock(mutex_);
            for (const ConnectionPtr &c : connections_) {
                if (c->loggedIn && c->socket != UDT::INVALID_SOCK)
                    out.push_back({c, keepAlive});
            }
        }
        flush(out);
    }
}

// Runs one typed line: "@3 drop" acts on connection 3, while "drop" alone acts on all real
// connections. The flow result of runAction() is not needed here, because a closed socket makes
// the reader thread end by itself.
void SimServer::runCommand(const QString &line)
{
    QString text = line.trimmed();
    if (text.isEmpty())
        return;
    int target = 0;
    if (text.startsWith(QLatin1Char('@'))) {
        // For "@12 drop" the space is at 3, so two characters from position 1 give 12 and the text
        // left is "drop". Without a space the negative length makes mid() take the rest of the
        // string.
        const int space = text.indexOf(QLatin1Char(' '));
        target = text.mid(1, space - 1).toInt();
        text = space < 0 ? QString() : text.mid(space + 1);
    }
    SimAction action;
    QString error;
    if (!parseAction(text, &action, &error)) {
        std::fprintf(stderr, "mcusim: %s\n", error.toUtf8().constData());
        return;
    }
    // These two verbs name a participant rather than act on a connection, so they run once, with
    // no connection, instead of once per target.
    if (action.verb == QLatin1String("join") || action.verb == QLatin1String("leave")) {
        runAction(nullptr, action);
        return;
    }
    // The targets are copied out first because runAction() may lock mutex_ itself, and a
    // std::mutex cannot be locked twice by one thread.
    std::vector<ConnectionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const ConnectionPtr &c : connections_) {
            if (c->socket != UDT::INVALID_SOCK && (target == 0 || c->id == target))
                targets.push_back(c);
        }
    }
    for (const ConnectionPtr &c : targets)
        runAction(c, action);
}

// ---------------------------------------------------------------------------
// Reading

namespace {
// A single recv may return fewer bytes than asked for, so it repeats until the length is reached.
// A length of 0 succeeds without reading, which is how a frame with an empty payload passes.
bool readExactly(UDTSOCKET socket, char *buffer, int length)
{
    int received = 0;
    while (received < length) {
        const int count = UDT::recv(socket, buffer + received, length - received, 0);
        if (count == UDT::ERROR || count <= 0)
            return false;
        received += count;
    }
    return true;
}
} // namespace

// Reads frames until the peer is gone, the framing is broken or a script stops it; each of these
// exits leads to disconnected(), where the cleaning up is done. A frame is recorded before any
// trigger sees it, so skipped frames are in the record too.
void SimServer::readLoop(const ConnectionPtr &connection)
{
    // One buffer serves all frames. The length test on the head comes before the body is read, so
    // the body cannot exceed it.
    std::vector<char> body(Wire::kMaxFrameSize);
    for (;;) {
        connection->waitWhilePaused();
        CMsgHead h;
        if (!readExactly(connection->socket, reinterpret_cast<char *>(&h), Wire::kHeadSize))
            break;
        if (h.marker != Wire::kMarker || h.totalLength < Wire::kHeadSize || h.totalLength > Wire::kMaxFrameSize) {
            // The framing is lost: a relay must not guess where the next head is.
            if (recorder_)
                recorder_->badHead(connection->id, static_cast<unsigned>(h.marker), h.totalLength);
            break;
        }
        const int length = h.totalLength - Wire::kHeadSize;
        if (!readExactly(connection->socket, body.data(), length))
            break;
        const QByteArray payload(body.data(), length);
        if (recorder_)
            recorder_->frame(connection->id, h.type, payload);
        // Counted before the triggers run, so the first frame has number 1 for both BeforeFrame
        // and AfterFrame.
        ++connection->framesReceived;

        if (config_.answerDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(config_.answerDelayMs));
        // A skip from a BeforeFrame trigger also passes over the BeforeType triggers. The two
        // After kinds below run even for a skipped frame.
        Flow flow = runTriggers(connection, SimTrigger::BeforeFrame, connection->framesReceived);
        if (flow == Flow::Go)
            flow = runTriggers(connection, SimTrigger::BeforeType, h.type);
        if (flow == Flow::Stop)
            break;
        if (flow == Flow::Go)
            handle(connection, h.type, payload);
        if (runTriggers(connection, SimTrigger::AfterFrame, connection->framesReceived) == Flow::Stop
            || runTriggers(connection, SimTrigger::AfterType, h.type) == Flow::Stop)
            break;
        // A failed send or a command on another thread may have closed the connection while this
        // frame was handled.
        if (!connection->open)
            break;
    }
    disconnected(connection);
}

void SimServer::disconnected(const ConnectionPtr &connection)
{
    Outbox out;
    {
        // Once the connection is off the list no new frame is addressed to it. Entries already
        // queued elsewhere still point to it, and send() drops them after the close below.
        std::lock_guard<std::mutex> lock(mutex_);
        leaveRoom(connection, out);
        connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
    }
    flush(out);
    // Closed first: a download blocked on this connection's send ends at once.
    connection->close();
    files_.cancelDownload(connection->id);
    if (recorder_)
        recorder_->event(connection->id, "disconnect");
    say(QStringLiteral("connection %1 closed").arg(connection->id));
}

// ---------------------------------------------------------------------------
// Script

SimServer::Flow SimServer::runTriggers(const ConnectionPtr &connection, int when, int value)
{
    // Stop ends the round at once, leaving later triggers unrun. Skip is only remembered: with
    // "skip" and then "chat" on the same frame, the chat line is still sent and the result is
    // Skip.
    Flow flow = Flow::Go;
    for (const SimTrigger &trigger : config_.triggers) {
        // A login trigger carries no number to compare, so its value is ignored.
        if (trigger.when != when || (when != SimTrigger::AfterLogin && trigger.value != value))
            continue;
        const Flow result = runAction(connection, trigger.action);
        if (result == Flow::Stop)
            return Flow::Stop;
        if (result == Flow::Skip)
            flow = Flow::Skip;
    }
    return flow;
}

// Carries out one scripted verb and tells the reader how to go on: Go, Skip to leave the frame
// unhandled, or Stop once the connection is closed. The connection may be null for join and leave
// only. Call it without mutex_ held, since several verbs lock it. The later verbs just fill the
// byte buffer and share one send at the end; a verb that matches none sends nothing.
SimServer::Flow SimServer::runAction(const ConnectionPtr &c, const SimAction &action)
{
    const QString &verb = action.verb;
    if (verb == QLatin1String("join") || verb == QLatin1String("leave")) {
        Outbox out;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const QByteArray name = GbkText::fromUnicode(action.arguments.value(0));
            // Without a room argument the number is 0, which stands for no room.
            if (verb == QLatin1String("join"))
                addParticipant(name, intArgument(action, 1, 0), out);
            else
                removeParticipant(name, out);
        }
        flush(out);
        return !c || c->open ? Flow::Go : Flow::Stop;
    }
    if (verb == QLatin1String("drop")) {
        // Seen from a trigger, Stop ends the read loop; from a command, the closed socket makes
        // the blocked read fail.
        c->close();
        return Flow::Stop;
    }
    if (verb == QLatin1String("skip"))
        return Flow::Skip;
    if (verb == QLatin1String("pause") || verb == QLatin1String("resume")) {
        // A trigger runs on the connection's own reader thread, so a pause it sets takes hold
        // before the next frame. That thread then waits, and the resume has to come from a
        // command.
        c->setPaused(verb == QLatin1String("pause"));
        return Flow::Go;
    }
    if (verb == QLatin1String("delay")) {
        // Blocks the calling thread: the reader for a trigger, the command thread for a typed
        // line, there once for each target.
        std::this_thread::sleep_for(std::chrono::milliseconds(intArgument(action, 0, 0)));
        return Flow::Go;
    }
    std::vector<char> bytes;
    if (verb == QLatin1String("send")) {
        // fromHex() passes over characters that are not hex digits. Only the second argument is
        // used here, while "raw" joins all its arguments and so takes hex written in groups.
        const QByteArray payload = QByteArray::fromHex(action.arguments.value(1).toLatin1());
        bytes = frame(intArgument(action, 0, 0), payload);
    } else if (verb == QLatin1String("raw")) {
        const QByteArray raw = QByteArray::fromHex(action.arguments.join(QString()).toLatin1());
        bytes.assign(raw.begin(), raw.end());
    } else if (verb == QLatin1String("keepalive")) {
        bytes = frame(Wire::KeepAlive, QByteArray(1, '\0'));
    } else if (verb == QLatin1String("chat")) {
        // The line goes to this connection alone, under whatever sender name the script gives,
        // though its receiver field says "everybody".
        CChatHead chat{};
        GbkText::writeField(chat.receiver, Wire::kNameSize, QStringLiteral("全部"));
        GbkText::writeField(chat.sender, Wire::kNameSize, action.arguments.value(0));
        const QByteArray text = GbkText::fromUnicode(action.arguments.mid(1).join(QLatin1Char(' ')));
        {
            // The room number can be changed by the connection's reader, so it is read under the
            // lock.
            std::lock_guard<std::mutex> lock(mutex_);
            chat.roomId = c->roomId;
        }
        chat.textLength = text.size();
        bytes = frame(Wire::Chat, bytesOf(&chat, sizeof(chat)) + text);
    } else if (verb == QLatin1String("bad-marker")) {
        // The length is that of a bare head and the type is a real one, so the marker is all a
        // receiver has to object to.
        bytes = head(kBadMarker, Wire::kHeadSize, Wire::Chat);
    } else if (verb == QLatin1String("oversize")) {
        // By default one byte over the limit. The filling brings head and body together to the
        // announced total, so the length is true though too large; max() keeps the head whole when
        // a small total is given.
        const int total = intArgument(action, 0, Wire::kMaxFrameSize + 1);
        bytes = head(Wire::kMarker, total, Wire::Chat);
        bytes.resize(static_cast<std::size_t>(std::max(total, Wire::kHeadSize)), 0x5A);
    } else if (verb == QLatin1String("undersize")) {
        // The default total of 5 is less than the head itself, which no correct frame can
        // announce.
        bytes = head(Wire::kMarker, intArgument(action, 0, 5), Wire::Chat);
    } else if (verb == QLatin1String("truncated")) {
        // The head and length agree here; what falls short is the payload, zeros of the given size
        // that may be smaller than the type's record. A negative size counts as 0.
        bytes = frame(intArgument(action, 0, 0), QByteArray(std::max(0, intArgument(action, 1, 0)), '\0'));
    } else if (verb == QLatin1String("cut")) {
        // Announces a total of 100 by default but sends the head and only as many further bytes as
        // the second argument says. The receiver is left waiting, and takes the next bytes sent as
        // the rest of this frame.
        const int total = intArgument(action, 0, 100);
        bytes = head(Wire::kMarker, total, Wire::Chat);
        bytes.resize(Wire::kHeadSize + static_cast<std::size_t>(std::max(0, intArgument(action, 1, 0))), 0x5A);
    }
    if (!bytes.empty())
        send(c, bytes);
    return c->open ? Flow::Go : Flow::Stop;
}

// ---------------------------------------------------------------------------
// Sending

void SimServer::send(const ConnectionPtr &connection, const std::vector<char> &bytes)
{
    // Sends one whole frame, blocking until UDT has taken it. On failure it closes the connection,
    // and the reader thread then does the cleaning up. close() does not take sendMutex, so it can
    // be called from here, and also from another thread to break off a blocked send.
    if (connection->socket == UDT::INVALID_SOCK) {
        // A participant without a connection: what it would receive is recorded.
        if (recorder_)
            recorder_->delivered(connection->id, bytes);
        return;
    }
    std::lock_guard<std::mutex> lock(connection->sendMutex);
    // Tested under the lock, because the sender that held it before may have failed and closed the
    // socket.
    if (!connection->open)
        return;
    int sent = 0;
    const int size = static_cast<int>(bytes.size());
    // UDT may take only part of the buffer, so it goes on from the first byte not yet taken.
    while (sent < size) {
        const int count = UDT::send(connection->socket, bytes.data() + sent, size - sent, 0);
        if (count == UDT::ERROR || count <= 0) {
            connection->close();
            return;
        }
        sent += count;
    }
}

// Call it after releasing mutex_. Entries go out in queue order, so a peer gets the replies to one
// message in the order the handler wrote them.
void SimServer::flush(const Outbox &outbox)
{
    for (const Outgoing &outgoing : outbox)
        send(outgoing.to, outgoing.bytes);
}

// ---------------------------------------------------------------------------
// Handling

void SimServer::handle(const ConnectionPtr &connection, int type, const QByteArray &payload)
{
    // The whole switch runs under mutex_, so the handlers below neither lock nor send; they change
    // state and fill the Outbox. Login triggers come last for two reasons: the client should have
    // its room list before any scripted frame, and runAction() may need the lock.
    Outbox out;
    bool loginAccepted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        switch (type) {
        case Wire::Login:
            login(connection, payload, out);
            // login() clears the flag before checking anything, so a true value here means that
            // this very login was accepted.
            loginAccepted = connection->loggedIn;
            break;
        case Wire::EnterRoom:
            enterRoom(connection, payload, out);
            break;
        case Wire::LoginPassword:
            changePassword(connection, payload, out);
            break;
        case Wire::Chat:
            relayChat(connection, payload, out);
            break;
        case Wire::Video:
        case Wire::Audio:
        case Wire::Screen:
        case Wire::Document:
            relayMedia(connection, type, payload, out);
            break;
        case Wire::SelectStream:
        case Wire::UnselectStream:
        case Wire::CloseVideo:
            streamSelection(connection, type, payload, out);
            break;
        case Wire::ChairmanSelect:
        case Wire::ChairmanSelectNewcomer:
        case Wire::ChairmanClose:
            chairmanSelection(connection, type, payload, out);
            break;
        case Wire::SpeakRequest:
        case Wire::SpeakAnswer:
            relaySpeak(connection, type, payload, out);
            break;
        case Wire::StreamAnnouncement:
            relayAnnouncement(connection, payload, out);
            break;
        case Wire::MovieRequest:
        case Wire::MovieAnswer:
        case Wire::MovieSettings:
        case Wire::MovieVideo:
        case Wire::MovieAudio:
        case Wire::MovieClose:
            relayMovie(connection, type, payload, out);
            break;
        case Wire::PeerLink:
            // The addressee is read from the payload, differently for a chairman than for a
            // member. The payload is passed on unchanged, and dropped when it names nobody.
            if (connection->roomId) {
                const QByteArray to = PeerLink::addressee(connection->chairman, payload);
                if (!to.isEmpty())
                    toNamed(connection, to.constData(), frame(type, payload), out);
            }
            break;
        case Wire::InterfaceState:
        case Wire::RoomModeChange:
        case Wire::CaptionLine:
        case Wire::CloseAllVideo:
            relayControl(connection, type, payload, out);
            break;
        case Wire::FileList:
        case Wire::FileUpload:
        case Wire::FileDownload:
        case Wire::FileFinishOrDelete:
        case Wire::FileCancel:
        case Wire::FileOffer:
            fileStoreMessage(connection, type, payload, out);
            break;
        default:
            if (SignVoteRecords::handles(type)) {
                for (const auto &reply : config_.signVotes.handle({connection->roomId, connection->name, connection->chairman},
                                                                  type, payload))
                    out.push_back({connection, frame(reply.type, reply.payload)});
            }
            // The department and user lists are administration's: what the
            // administrator changes (the file offer reads its user names).
            if (SimAdministration::handles(type)) {
                const SimAdministration::Asker asker{connection->id, connection->loggedIn, connection->manager};
                for (const SimAdministration::Reply &reply : admin_.handle(type, payload, asker))
                    out.push_back({connection, frame(reply.type, reply.payload)});
            } else if (RoomContent::handles(type)) {
                serveRoomContent(connection, type, payload, out);
            }
            break; // keep-alive and everything else: recorded, not answered
        }
    }
    flush(out);
    if (loginAccepted)
        runTriggers(connection, SimTrigger::AfterLogin, 0);
}

// Answers with a refusal code, with one assigned room, or with a list of rooms closed by an end
// record. It places nobody in a room: roomId stays 0 until the client sends EnterRoom.
void SimServer::login(const ConnectionPtr &c, const QByteArray &payload, Outbox &out)
{
    const CUserNameData record = Wire::readRecord<CUserNameData>(payload.constData(), payload.size());
    const QByteArray name = field(record.userName);
    const QByteArray password = field(record.password);

    // A login on a connection that is logged in starts over.
    leaveRoom(c, out);
    c->loggedIn = false;
    c->manager = false;

    // Taken after this connection's own flag was cleared, so a repeated login does not count
    // against itself. Participants without a socket do count: with a limit of 5 and 5 of them, the
    // first real login is refused.
    const auto loggedIn = std::count_if(connections_.begin(), connections_.end(),
                                        [](const ConnectionPtr &other) { return other->loggedIn; });
    const auto user = std::find_if(config_.users.begin(), config_.users.end(),
                                   [&name](const SimUser &u) { return u.name == name; });
    const bool nameInUse = std::any_of(connections_.begin(), connections_.end(), [&](const ConnectionPtr &other) {
        return other != c && other->loggedIn && other->name == name;
    });
    // The order decides which reason is told: a full server comes before a wrong password, and a
    // name in use is reported only when the password was right. A refused connection stays open
    // and may try again.
    int refusal = 0;
    if (loggedIn >= config_.limit)
        refusal = Wire::TooManyConnections;
    else if (user == config_.users.end() || user->password != password)
        refusal = Wire::WrongPassword;
    else if (nameInUse)
        refusal = Wire::NameInUse;
    if (refusal) {
        say(QStringLiteral("connection %1: login of %2 refused (%3)").arg(c->id).arg(shown(name)).arg(refusal));
        out.push_back({c, frame(refusal, QByteArray())});
        return;
    }

    c->loggedIn = true;
    c->name = name;
    c->userId = nextUserId_++;
    c->chairman = record.role == '1';
    say(QStringLiteral("connection %1: %2 logged in as user %3%4")
            .arg(c->id)
            .arg(shown(name))
            .arg(c->userId)
            .arg(c->chairman ? QStringLiteral(" (chairman)") : QString()));

    // An assigned room replaces the list. If its number matches no room, the login falls through
    // to the list.
    if (const SimRoom *room = config_.assignRoom ? findRoom(config_.assignRoom) : nullptr) {
        CRoomAssigned assigned{};
        assigned.roomId = room->id;
        assigned.userId = c->userId;
        // One byte is held back, so a long name is cut and still ends in the zero the record was
        // initialised with.
        std::memcpy(assigned.roomName, room->name.constData(),
                    std::min<std::size_t>(room->name.size(), sizeof(assigned.roomName) - 1));
        out.push_back({c, frame(Wire::RoomAssigned, bytesOf(&assigned, sizeof(assigned)))});
        return;
    }
    for (const SimRoom &room : config_.rooms) {
        if (!SimAdministration::roomOpenTo(config_, room, c->name))
            continue;
        CRoomData record{};
        record.roomId = room.id;
        // This field has two meanings: the number of members in a room's record, and the user's
        // own number in the end record below.
        record.userCountOrUserId = static_cast<int>(inRoom(room.id).size());
        GbkText::writeFieldBytes(record.roomName, Wire::kNameSize, room.name);
        GbkText::writeFieldBytes(record.passwordMarker, Wire::kNameSize,
                                 room.protectedRoom ? QByteArray("1") : QByteArray("0"));
        GbkText::writeFieldBytes(record.password, Wire::kNameSize, room.password);
        out.push_back({c, frame(Wire::RoomRecord, bytesOf(&record, sizeof(record)))});
    }
    // Sent even when no room is open to the user; it ends the list and tells the client its
    // number.
    CRoomData end{};
    end.userCountOrUserId = c->userId;
    end.endOfList = 1;
    out.push_back({c, frame(Wire::RoomRecord, bytesOf(&end, sizeof(end)))});
}

// Moves a logged-in connection into a room; an unknown or closed room is ignored without an
// answer. The newcomer gets the member list, its end record, the room mode and then what welcome()
// adds, while the others get one presence frame.
void SimServer::enterRoom(const ConnectionPtr &c, const QByteArray &payload, Outbox &out)
{
    const CSelRoomData record = Wire::readRecord<CSelRoomData>(payload.constData(), payload.size());
    const SimRoom *room = findRoom(record.roomId);
    if (!c->loggedIn || !room || !SimAdministration::roomOpenTo(config_, *room, c->name))
        return;
    // Applies to the same room as well: the others then see the user leave and come back.
    leaveRoom(c, out);
    c->roomId = record.roomId;
    c->joined = nextJoin_++;
    say(QStringLiteral("connection %1: %2 entered room %3").arg(c->id).arg(shown(c->name)).arg(c->roomId));

    // The room number is already set, so the list includes the newcomer, in last place as the
    // latest to join.
    for (const ConnectionPtr &member : inRoom(c->roomId)) {
        CPlayerData user{};
        user.userId = member->userId;
        GbkText::writeFieldBytes(user.userName, Wire::kNameSize, member->name);
        out.push_back({c, frame(Wire::UserRecord, bytesOf(&user, sizeof(user)))});
    }
    // In the list, flag 1 marks the end. In the presence frames below and in leaveRoom() the same
    // flag means entered (1) or left (0).
    CPlayerData end{};
    end.flag = 1;
    out.push_back({c, frame(Wire::UserRecord, bytesOf(&end, sizeof(end)))});

    CPlayerData joined{};
    joined.userId = c->userId;
    GbkText::writeFieldBytes(joined.userName, Wire::kNameSize, c->name);
    joined.flag = 1;
    toOthers(c, frame(Wire::Presence, bytesOf(&joined, sizeof(joined))), out);

    const RoomMode &mode = roomModes_[c->roomId];
    CRoomModeData roomMode{0, mode.chairmanControl, mode.recordingPermission, mode.chatSound};
    out.push_back({c, frame(Wire::RoomMode, bytesOf(&roomMode, sizeof(roomMode)))});
    welcome(c, out);
}

// Does nothing outside a room, so login, entering and disconnecting can call it without asking
// first.
void SimServer::leaveRoom(const ConnectionPtr &c, Outbox &out)
{
    if (!c->roomId)
        return;
    CPlayerData left{};
    left.userId = c->userId;
    GbkText::writeFieldBytes(left.userName, Wire::kNameSize, c->name);
    left.flag = 0;
    // Must come before roomId is cleared, since toOthers() finds the room through it.
    toOthers(c, frame(Wire::Presence, bytesOf(&left, sizeof(left))), out);
    // Kept because the gates of those who remain are worked out after this connection has left.
    const int roomId = c->roomId;
    routing_.left(roomId, c->name);
    c->roomId = 0;
    c->watchingMovieOf.clear();
    // A connection that comes back is told its gates anew.
    c->gates.fill(-1);
    updateGates(roomId, out);
}

// Changes the password of the user logged in on this connection, and answers whether or not it
// worked. It needs a login, well-formed XML with the expected element, a known user and the right
// old password.
void SimServer::changePassword(const ConnectionPtr &c, const QByteArray &payload, Outbox &out)
{
    // <supperManagerPasswordMessage oldPassword="..." newPassword="..."/>;
    // the passwords of this request are UTF-8, those of the login GBK.
    QByteArray document = payload;
    // A zero byte is not allowed in XML, so a terminator left in place would make the parser
    // report an error and the change would be refused.
    while (document.endsWith('\0'))
        document.chop(1);
    QXmlStreamReader xml(document);
    QString oldPassword, newPassword;
    bool found = false;
    // Reads to the end even after the element is found, so that an error further on also refuses
    // the change.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("supperManagerPasswordMessage")) {
            oldPassword = xml.attributes().value(QLatin1String("oldPassword")).toString();
            newPassword = xml.attributes().value(QLatin1String("newPassword")).toString();
            found = true;
        }
    }
    const auto user = std::find_if(config_.users.begin(), config_.users.end(),
                                   [&c](const SimUser &u) { return u.name == c->name; });
    const bool done = c->loggedIn && found && !xml.hasError() && user != config_.users.end()
                      && user->password == GbkText::fromUnicode(oldPassword);
    // Converted to GBK because login() compares this value with the bytes of the login record; the
    // new password counts from the next login.
    if (done) {
        user->password = GbkText::fromUnicode(newPassword);
        admin_.save();
    }
    say(QStringLiteral("connection %1: password change of %2 %3")
            .arg(c->id)
            .arg(shown(c->name))
            .arg(done ? QStringLiteral("done") : QStringLiteral("refused")));
    // int32 unused, int32 non-zero when changed.
    const std::int32_t answer[2] = {0, done ? 1 : 0};
    out.push_back({c, frame(Wire::LoginPassword, bytesOf(answer, sizeof(answer)))});
}

// Rewrites the head of a chat line and passes the text on as it came. The sender gets no copy
// back. Payloads shorter than the head are dropped.
void SimServer::relayChat(const ConnectionPtr &c, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId || payload.size() < static_cast<int>(sizeof(CChatHead)))
        return;
    CChatHead chat = Wire::readRecord<CChatHead>(payload.constData(), payload.size());
    // The sender is who logged in on this connection, whatever the line says.
    GbkText::writeFieldBytes(chat.sender, Wire::kNameSize, c->name);
    chat.roomId = c->roomId;
    QByteArray line = payload;
    line.replace(0, sizeof(chat), bytesOf(&chat, sizeof(chat)));
    const std::vector<char> relayed = frame(Wire::Chat, line);
    // An empty receiver and the word for "everybody" mean the same; any other name gets the line
    // alone.
    const QByteArray receiver = field(chat.receiver);
    if (receiver.isEmpty() || receiver == GbkText::fromUnicode(QStringLiteral("全部")))
        toOthers(c, relayed, out);
    else
        toNamed(c, chat.receiver, relayed, out);
}

// Turns a control message about showing or hiding a stream into the record clients expect, relays
// it, and then brings the routing and gates in line. A chairman may do this for any stream, a
// floor holder for his own only.
void SimServer::chairmanSelection(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    const CControlMessage message = Wire::readRecord<CControlMessage>(payload.constData(), payload.size());
    // A member granted the floor puts his own streams before the room as
    // the chairman would.
    const bool ownFloor = type != Wire::ChairmanSelectNewcomer && routing_.holdsFloor(c->roomId, c->name)
                          && field(message.firstName) == c->name;
    if (!c->chairman && !ownFloor) {
        say(QStringLiteral("connection %1: %2 is no chairman, type %3 dropped").arg(c->id).arg(shown(c->name)).arg(type));
        return;
    }
    // The client numbers outgoing kinds video 0, audio 1 and incoming ones
    // audio 0, video 1 (the window kind); the other kinds are the same.
    const auto incomingKind = [](int kind) { return kind == 0 ? 1 : kind == 1 ? 0 : kind; };
    CChairmanSelection selection{};
    // Meant for one member who has just arrived. It is only passed on: the routing is left as it
    // is.
    if (type == Wire::ChairmanSelectNewcomer) {
        const CChairmanNewcomerSelection record
            = Wire::readRecord<CChairmanNewcomerSelection>(payload.constData(), payload.size());
        selection.kind = incomingKind(record.kind);
        std::memcpy(selection.userName, record.userName, Wire::kNameSize);
        selection.on = static_cast<std::uint8_t>(record.on);
        selection.window = static_cast<std::uint8_t>(record.window);
        toNamed(c, record.newcomer, frame(type, bytesOf(&selection, sizeof(selection))), out);
        return;
    }
    // Outgoing kind 0 (video) becomes 1, outgoing 1 (audio) becomes 0, and a 3 stays 3.
    selection.kind = incomingKind(message.byte2);
    std::memcpy(selection.userName, message.firstName, Wire::kNameSize);
    selection.on = message.byte3;
    selection.window = message.byte1;
    toOthers(c, frame(type, bytesOf(&selection, sizeof(selection))), out);

    // 29 imposes or lifts a stream; 40 closes a video window (only its "off" lifts).
    const int stream = RoomRouting::streamOfChairmanKind(message.byte2);
    const bool on = message.byte3 != 0;
    // The relay has already happened, so clients see such a message although it changes nothing in
    // the routing.
    if (stream < 0 || (type == Wire::ChairmanClose && on))
        return;
    // The window number is stored along with the source, because welcome() repeats both to members
    // who enter later.
    routing_.impose(c->roomId, field(message.firstName), stream, on, message.byte1);
    // The floor holder who takes back his own audio gives the floor back.
    if (ownFloor && !c->chairman && stream == RoomRouting::Audio && !on)
        routing_.setFloor(c->roomId, c->name, false);
    // Must follow both the imposition and the floor change, as either can open or shut a gate.
    updateGates(c->roomId, out);
}

// Notes that a member wants, or no longer wants, a stream of another member. The message itself is
// not relayed; the source learns of it only when updateGates() finds that one of its gates has
// changed.
void SimServer::streamSelection(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    const CUserLoginData record = Wire::readRecord<CUserLoginData>(payload.constData(), payload.size());
    const QByteArray source = field(record.userName);
    // 39 closes a video, whatever kind it carries.
    const int stream = type == Wire::CloseVideo ? RoomRouting::Video : record.kind;
    // The kind comes from the client, so it is checked against the stream range before the routing
    // uses it.
    if (stream < 0 || stream >= RoomRouting::kStreams || source.isEmpty())
        return;
    if (type == Wire::SelectStream)
        routing_.select(c->roomId, c->name, source, stream);
    else
        routing_.unselect(c->roomId, c->name, source, stream);
    updateGates(c->roomId, out);
}

// Passes a media frame unchanged to those members for whom the routing agrees. The sender may also
// be a crowd participant, coming in through relayFrom().
void SimServer::relayMedia(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    const int stream = RoomRouting::streamOfMessage(type);
    bool key = false;
    // Audio has no video head and counts as no key frame. For the other streams the key flag goes
    // to the routing, which decides with it.
    if (stream != RoomRouting::Audio) {
        if (payload.size() < static_cast<int>(sizeof(CVideoHead)))
            return;
        key = Wire::readRecord<CVideoHead>(payload.constData(), payload.size()).key != 0;
    }
    // Built when the first taker is found and reused for the others, so a frame nobody wants costs
    // no copying.
    std::vector<char> relayed;
    for (const ConnectionPtr &member : inRoom(c->roomId)) {
        // The crowd's members send to the real connections only.
        const bool crowdToCrowd = c->socket == UDT::INVALID_SOCK && member->socket == UDT::INVALID_SOCK;
        if (member == c || crowdToCrowd || !routing_.deliver(c->roomId, c->member(), member->name, stream, key))
            continue;
        if (relayed.empty())
            relayed = frame(type, payload);
        out.push_back({member, relayed});
    }
}

// Tells the room, or one named member, about a sender's stream. firstName holds the addressee and
// secondName the sender.
void SimServer::relayAnnouncement(const ConnectionPtr &c, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    CControlMessage message = Wire::readRecord<CControlMessage>(payload.constData(), payload.size());
    // The sender is who logged in on this connection.
    GbkText::writeFieldBytes(message.secondName, Wire::kNameSize, c->name);
    const std::vector<char> relayed = frame(Wire::StreamAnnouncement, bytesOf(&message, sizeof(message)));
    // Kept for newcomers without its addressee: it is the sender's state.
    CControlMessage kept = message;
    std::memset(kept.firstName, 0, Wire::kNameSize);
    // Stored under the sender and the message's first byte; welcome() hands these out to
    // newcomers.
    routing_.announce(c->name, message.byte1, bytesOf(&kept, sizeof(kept)));
    if (emptyField(message.firstName))
        toOthers(c, relayed, out);
    else
        toNamed(c, message.firstName, relayed, out);
}

// Brings a newcomer up to date: the others' announcements, the streams imposed on the room, then
// the gates. roomId must be set and the connection listed beforehand, or inRoom() would not find
// it.
void SimServer::welcome(const ConnectionPtr &c, Outbox &out)
{
    const std::vector<ConnectionPtr> members = inRoom(c->roomId);
    for (const ConnectionPtr &member : members) {
        if (member == c)
            continue;
        for (const QByteArray &announcement : routing_.announcementsOf(member->name))
            out.push_back({c, frame(Wire::StreamAnnouncement, announcement)});
    }
    // Incoming kinds: audio 0, video window 1, document 3, screen 4.
    static constexpr std::array<int, RoomRouting::kStreams> kIncomingKind{{1, 0, 3, 4}};
    for (const RoomRouting::Imposition &imposition : routing_.impositions(c->roomId)) {
        CChairmanSelection selection{};
        // The stream is the index: stream 0 gives kind 1 (video window), stream 1 gives kind 0
        // (audio).
        selection.kind = kIncomingKind[static_cast<std::size_t>(imposition.stream)];
        GbkText::writeFieldBytes(selection.userName, Wire::kNameSize, imposition.source);
        selection.on = 1;
        selection.window = static_cast<std::uint8_t>(imposition.window);
        // Here the newcomer is the imposed source, so it is the others who have to show the stream
        // again.
        if (imposition.source == c->name) {
            toOthers(c, frame(Wire::ChairmanSelect, bytesOf(&selection, sizeof(selection))), out);
            continue;
        }
        const bool present = std::any_of(members.begin(), members.end(),
                                         [&](const ConnectionPtr &m) { return m->name == imposition.source; });
        // An imposition whose source is away is kept but not mentioned; the branch above announces
        // it when that source returns.
        if (present)
            out.push_back({c, frame(Wire::ChairmanSelectNewcomer, bytesOf(&selection, sizeof(selection)))});
    }
    updateGates(c->roomId, out);
}

// Tells each member whether to send or hold each of its streams, by comparing the routing's answer
// with what was last told. Only differences go out, so calling it too often is harmless; leaving
// it out after a change to routing or membership leaves senders with a stale answer. A fresh entry
// of -1 equals neither 0 nor 1, so every gate is told once.
void SimServer::updateGates(int roomId, Outbox &out)
{
    if (!roomId)
        return;
    const std::vector<ConnectionPtr> members = inRoom(roomId);
    // Each gate depends on who else is in the room, so the whole membership is gathered before the
    // first question.
    std::vector<RoomRouting::Member> names;
    for (const ConnectionPtr &member : members)
        names.push_back(member->member());
    for (const ConnectionPtr &member : members) {
        for (int stream = 0; stream < RoomRouting::kStreams; ++stream) {
            const int open = routing_.gateOpen(roomId, member->member(), stream, names) ? 1 : 0;
            int &told = member->gates[static_cast<std::size_t>(stream)];
            if (told == open)
                continue;
            // A member who entered is told every gate: a client back after a
            // reconnection may still hold one open from before.
            told = open;
            if (member->socket == UDT::INVALID_SOCK) {
                // Handlers hold mutex_ at this point, so the observer must not call relayFrom() or
                // userIdOf(), which would lock it again.
                if (gateObserver_)
                    gateObserver_(member->name, stream, open != 0);
            } else {
                // The pair holds the "allow" message first and the "stop" message second.
                out.push_back({member, frame(RoomRouting::gateMessages(stream)[open ? 0 : 1], QByteArray())});
            }
        }
    }
}

// Relays the room's control messages. Interface state and mode changes are taken from a chairman
// only, captions and "close all video" from any member of the room.
void SimServer::relayControl(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    if (type == Wire::InterfaceState) {
        if (!c->chairman)
            return;
        const CInterfaceState state = Wire::readRecord<CInterfaceState>(payload.constData(), payload.size());
        if (emptyField(state.addressee))
            toOthers(c, frame(type, payload), out);
        else
            toNamed(c, state.addressee, frame(type, payload), out);
        return;
    }
    CControlMessage message = Wire::readRecord<CControlMessage>(payload.constData(), payload.size());
    switch (type) {
    case Wire::RoomModeChange:
        if (!c->chairman)
            return;
        if (message.byte1 == 19) {
            toOthers(c, frame(type, payload), out); // split screen shown as a screen share
        } else {
            // Remembered per room, because enterRoom() sends the mode to each newcomer.
            RoomMode &mode = roomModes_[c->roomId];
            mode = {message.byte3, message.recordingPermission, message.chatSound};
            CRoomModeData roomMode{0, mode.chairmanControl, mode.recordingPermission, mode.chatSound};
            toOthers(c, frame(Wire::RoomMode, bytesOf(&roomMode, sizeof(roomMode))), out);
            // Chairman control bears on what the routing delivers, so the gates are worked out
            // again straight after.
            routing_.setChairmanControl(c->roomId, mode.chairmanControl != 0);
            updateGates(c->roomId, out);
        }
        return;
    case Wire::CloseAllVideo:
        // The name field is overwritten with the sender's, so the receivers learn from whom the
        // message came.
        GbkText::writeFieldBytes(message.firstName, Wire::kNameSize, c->name);
        toOthers(c, frame(type, bytesOf(&message, sizeof(message))), out);
        return;
    default:
        break;
    }
    // Of the types handle() sends here, only caption lines get this far; an empty first name
    // addresses the whole room.
    const std::vector<char> relayed = frame(type, bytesOf(&message, sizeof(message)));
    if (emptyField(message.firstName))
        toOthers(c, relayed, out);
    else
        toNamed(c, message.firstName, relayed, out);
}

// Carries both directions of asking for the floor: a request goes to the room's chairmen, an
// answer from a chairman goes to the member it names. userName holds the requester in both.
void SimServer::relaySpeak(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    CShortRequest request = Wire::readRecord<CShortRequest>(payload.constData(), payload.size());
    if (type == Wire::SpeakRequest) {
        // The requester is who logged in on this connection; the room's chairmen get it.
        GbkText::writeFieldBytes(request.userName, Wire::kNameSize, c->name);
        const std::vector<char> relayed = frame(type, bytesOf(&request, sizeof(request)));
        for (const ConnectionPtr &member : inRoom(c->roomId)) {
            if (member != c && member->chairman)
                out.push_back({member, relayed});
        }
    } else if (c->chairman) {
        // A granted request gives the requester the floor.
        if (request.answer != 0) {
            routing_.setFloor(c->roomId, field(request.userName), true);
            updateGates(c->roomId, out);
        }
        toNamed(c, request.userName, frame(type, payload), out);
    }
}

// Relays a movie shown to those who accepted it. Unlike relayMedia() it does not ask the routing:
// each member's watchingMovieOf decides, set by an answer and cleared by a close or by leaving the
// room.
void SimServer::relayMovie(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->roomId)
        return;
    constexpr int kMovieHeadSize = 40;
    constexpr int kSenderOffset = 8;
    switch (type) {
    case Wire::MovieRequest: {
        // The chairman's offer, passed on as he wrote it: naming a member (a
        // newcomer while the movie plays) it goes to that member alone, else
        // (his own name) to everybody.
        if (!c->chairman)
            return;
        const CShortRequest request = Wire::readRecord<CShortRequest>(payload.constData(), payload.size());
        const QByteArray addressee = field(request.userName);
        const std::vector<char> relayed = frame(type, bytesOf(&request, sizeof(request)));
        if (addressee.isEmpty() || addressee == c->name)
            toOthers(c, relayed, out);
        else
            toNamed(c, addressee.constData(), relayed, out);
        return;
    }
    case Wire::MovieAnswer: {
        // A member accepts: the chairman learns who, and the stream goes to him.
        CShortRequest answer = Wire::readRecord<CShortRequest>(payload.constData(), payload.size());
        // The same field names the chairman on the way in and the member on the way out, so the
        // chairman's name is saved before it is overwritten.
        char chairman[Wire::kNameSize];
        std::memcpy(chairman, answer.userName, Wire::kNameSize);
        c->watchingMovieOf = field(chairman);
        GbkText::writeFieldBytes(answer.userName, Wire::kNameSize, c->name);
        toNamed(c, chairman, frame(type, bytesOf(&answer, sizeof(answer))), out);
        return;
    }
    case Wire::MovieSettings:
        // In the settings the name at offset 8 is that of the receiver, though in the stream
        // packets below it is the sender's. The size test comes before that name is read.
        if (c->chairman && payload.size() >= static_cast<int>(sizeof(CShortRequest)))
            toNamed(c, payload.constData() + kSenderOffset, frame(type, payload), out);
        return;
    case Wire::MovieVideo:
    case Wire::MovieAudio: {
        if (payload.size() < kMovieHeadSize)
            return;
        // The sender is who logged in on this connection, whatever the head says.
        QByteArray packet = payload;
        // data() detaches the copy from the shared buffer, so the caller's payload keeps its
        // bytes.
        GbkText::writeFieldBytes(packet.data() + kSenderOffset, Wire::kNameSize, c->name);
        const std::vector<char> relayed = frame(type, packet);
        for (const ConnectionPtr &member : inRoom(c->roomId)) {
            if (member != c && member->watchingMovieOf == c->name)
                out.push_back({member, relayed});
        }
        return;
    }
    case Wire::MovieClose:
        c->watchingMovieOf.clear();
        return;
    default:
        return;
    }
}

// Answers requests about room content for a user who is logged in, even outside a room; the
// caller's room is then left unset.
void SimServer::serveRoomContent(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    if (!c->loggedIn)
        return;
    RoomContent::Caller caller;
    caller.name = c->name;
    caller.chairman = c->chairman;
    caller.departments = &config_.depts;
    for (SimRoom &room : config_.rooms) {
        if (c->roomId && room.id == c->roomId)
            caller.room = &room;
    }
    // Set by the handler when it altered the room; only then is the configuration saved.
    bool roomChanged = false;
    for (const RoomContent::Answer &answer : roomContent_.handle(caller, type, payload, &roomChanged))
        out.push_back({c, frame(answer.type, answer.payload)});
    if (roomChanged)
        admin_.save();
}

// ---------------------------------------------------------------------------
// Room state

void SimServer::toOthers(const ConnectionPtr &c, const std::vector<char> &bytes, Outbox &out)
{
    // Queues a frame for everyone in the sender's room but the sender. With no room the list is
    // empty and nothing is queued.
    for (const ConnectionPtr &member : inRoom(c->roomId)) {
        if (member != c)
            out.push_back({member, bytes});
    }
}

// Names are compared as GBK bytes. A name not present in the room is passed over without notice,
// and a sender naming himself gets nothing.
void SimServer::toNamed(const ConnectionPtr &c, const char *name, const std::vector<char> &bytes, Outbox &out)
{
    const QByteArray wanted = field(name);
    for (const ConnectionPtr &member : inRoom(c->roomId)) {
        if (member != c && member->name == wanted)
            out.push_back({member, bytes});
    }
}

// Adds a logged-in user without a socket. The caller holds mutex_, except in the constructor,
// where no other thread exists yet. The connection is listed before welcome() runs so that the
// gates take it into account.
void SimServer::addParticipant(const QByteArray &name, int roomId, Outbox &out, bool chairman)
{
    // A participant without a connection: never open, so nothing is sent to it.
    auto participant = std::make_shared<Connection>();
    participant->open = false;
    participant->id = nextConnectionId_++;
    participant->loggedIn = true;
    participant->name = name;
    participant->userId = nextUserId_++;
    participant->chairman = chairman;
    connections_.push_back(participant);
    // With an unknown room the participant still exists and counts towards the login limit, but
    // nobody sees it.
    if (!findRoom(roomId))
        return;
    participant->roomId = roomId;
    participant->joined = nextJoin_++;
    CPlayerData joined{};
    joined.userId = participant->userId;
    GbkText::writeFieldBytes(joined.userName, Wire::kNameSize, name);
    joined.flag = 1;
    toOthers(participant, frame(Wire::Presence, bytesOf(&joined, sizeof(joined))), out);
    welcome(participant, out);
}

// Removes the first socketless participant of this name; a real connection with the same name is
// left alone.
void SimServer::removeParticipant(const QByteArray &name, Outbox &out)
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // Copied, not referenced: the list's own pointer goes away with the erase, which also
        // makes the iterator unusable, hence the immediate return.
        const ConnectionPtr participant = *it;
        if (participant->socket == UDT::INVALID_SOCK && participant->name == name) {
            leaveRoom(participant, out);
            connections_.erase(it);
            return;
        }
    }
}

// Lists a room's members in the order they entered. Room 0 gives an empty list, although
// connections outside any room carry that number. The caller holds mutex_.
std::vector<SimServer::ConnectionPtr> SimServer::inRoom(int roomId) const
{
    std::vector<ConnectionPtr> members;
    for (const ConnectionPtr &c : connections_) {
        if (c->loggedIn && roomId && c->roomId == roomId)
            members.push_back(c);
    }
    std::sort(members.begin(), members.end(),
              [](const ConnectionPtr &a, const ConnectionPtr &b) { return a->joined < b->joined; });
    return members;
}

// Returns null for an unknown number. The pointer leads into config_.rooms and is good only as
// long as that list is not changed.
const SimRoom *SimServer::findRoom(int roomId) const
{
    for (const SimRoom &room : config_.rooms) {
        if (room.id == roomId)
            return &room;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The file store (filestore.cpp keeps the files)

void SimServer::fileStoreMessage(const ConnectionPtr &c, int type, const QByteArray &payload, Outbox &out)
{
    // Passes file messages to the store together with the sender's room and, for uploads and
    // deletions, whether he is chairman. Lists and offers go through the Outbox; a download sends
    // its chunks directly.
    switch (type) {
    case Wire::FileList:
        for (const SimFileStore::Frame &answer : files_.list(c->roomId))
            out.push_back({c, answer});
        break;
    case Wire::FileUpload:
        files_.upload(c->id, c->roomId, c->chairman, payload);
        break;
    case Wire::FileFinishOrDelete:
        files_.remove(c->roomId, c->chairman, payload);
        break;
    case Wire::FileDownload:
        // The callback holds its own copy of the connection pointer, so the connection object
        // exists for as long as the callback does. A chunk for a closed connection is dropped in
        // send().
        files_.download(c->id, c->roomId, payload, [this, c](const SimFileStore::Frame &chunk) { send(c, chunk); });
        break;
    case Wire::FileCancel:
        files_.cancelDownload(c->id);
        break;
    case Wire::FileOffer: {
        // Each chosen participant of the sender's room gets the notice.
        const SimFileStore::Offer offer = SimFileStore::offer(payload);
        // Unlike toOthers(), this includes the sender when he is among the chosen names.
        for (const ConnectionPtr &member : inRoom(c->roomId)) {
            if (std::find(offer.userNames.begin(), offer.userNames.end(), member->name) != offer.userNames.end())
                out.push_back({member, offer.notice});
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The crowd (crowd.h): its members are participants without a connection,
// whose messages go to the real connections of their room.

void SimServer::relayFrom(const QByteArray &name, int type, const QByteArray &payload)
{
    // Sends a message in the name of a participant without a socket. It locks mutex_ itself, so it
    // must be called without it. An unknown name, or a participant in no room, sends nothing.
    Outbox out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const ConnectionPtr &sender : connections_) {
            if (sender->socket != UDT::INVALID_SOCK || sender->name != name || !sender->roomId)
                continue;
            // Media goes through the routing like a real peer's; any other type goes to every real
            // connection in the room.
            if (RoomRouting::streamOfMessage(type) >= 0) {
                relayMedia(sender, type, payload, out);
                break;
            }
            const std::vector<char> bytes = Wire::buildFrame(static_cast<std::uint8_t>(type), payload.constData(),
                                                             static_cast<std::size_t>(payload.size()));
            for (const ConnectionPtr &member : inRoom(sender->roomId)) {
                if (member->socket != UDT::INVALID_SOCK)
                    out.push_back({member, bytes});
            }
            break;
        }
    }
    flush(out);
}

// Finds real and simulated users alike and returns -1 when nobody is logged in under the name. It
// takes mutex_, so it cannot be called from a handler.
int SimServer::userIdOf(const QByteArray &name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ConnectionPtr &c : connections_) {
        if (c->name == name && c->loggedIn)
            return c->userId;
    }
    return -1;
}
