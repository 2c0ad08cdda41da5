#pragma once

// The server's side of the conference protocol over UDT: login and room
// choice, presence, relaying inside a room by the members' selections and
// the room's mode (roomrouting.h), keep-alive, a user's change of
// his own password (kept for the rest of the run), administration
// (simadmin.h), and the faults of the script. Threads: the accept loop, one reader per connection, the
// keep-alive timer and the command reader; `mutex_` guards the connections'
// state, each connection's own mutex keeps its outgoing frames whole.

#include "filestore.h"
#include "roomcontent.h"
#include "roomrouting.h"
#include "simadmin.h"
#include "simconfig.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class FrameRecorder;

class SimServer
{
public:
    SimServer(SimConfig config, FrameRecorder *recorder);

    // Binds address:port (0: an ephemeral port); the address is a loopback
    // one (127.x.y.z), 127.0.0.1 by default. False on failure.
    bool listen(int port, const char *address = "127.0.0.1");
    // Every administration change is written there (empty: never).
    void setSavePath(const QString &path) { admin_.setSavePath(path); }
    int port() const { return port_; }

    void acceptLoop();
    void keepAliveLoop();
    // One action line from standard input: "[@ID] ACTION ...".
    void runCommand(const QString &line);
    SimFileStore &fileStore() { return files_; }

    // The crowd's hooks (crowd.h): a participant without a
    // connection sends to the connections of its room that take its stream,
    // its user id, and its send gates as they open and close (name, stream
    // as RoomRouting numbers it, open), which a client hears as 20 to 23.
    using GateObserver = std::function<void(const QByteArray &name, int stream, bool open)>;
    void relayFrom(const QByteArray &name, int type, const QByteArray &payload);
    int userIdOf(const QByteArray &name) const;
    void setGateObserver(GateObserver observer) { gateObserver_ = std::move(observer); }

private:
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;
    struct Outgoing {
        ConnectionPtr to;
        std::vector<char> bytes;
    };
    using Outbox = std::vector<Outgoing>;
    enum class Flow { Go, Skip, Stop };

    void readLoop(const ConnectionPtr &connection);
    void handle(const ConnectionPtr &connection, int type, const QByteArray &payload);
    Flow runTriggers(const ConnectionPtr &connection, int when, int value);
    Flow runAction(const ConnectionPtr &connection, const SimAction &action);
    void send(const ConnectionPtr &connection, const std::vector<char> &bytes);
    void flush(const Outbox &outbox);
    void disconnected(const ConnectionPtr &connection);

    // Handlers: called with mutex_ held, they only fill the outbox.
    void login(const ConnectionPtr &connection, const QByteArray &payload, Outbox &out);
    void enterRoom(const ConnectionPtr &connection, const QByteArray &payload, Outbox &out);
    void leaveRoom(const ConnectionPtr &connection, Outbox &out);
    void changePassword(const ConnectionPtr &connection, const QByteArray &payload, Outbox &out);
    void relayChat(const ConnectionPtr &connection, const QByteArray &payload, Outbox &out);
    void relayControl(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void chairmanSelection(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void streamSelection(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void relayMedia(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void relayAnnouncement(const ConnectionPtr &connection, const QByteArray &payload, Outbox &out);
    // Every member's send gates of the room as they should be now: what
    // changed is sent (or told to the crowd).
    void updateGates(int roomId, Outbox &out);
    // A member entered: the others' announcements, and the chairman's
    // selections of him told to the room again.
    void welcome(const ConnectionPtr &connection, Outbox &out);
    void toOthers(const ConnectionPtr &connection, const std::vector<char> &frame, Outbox &out);
    void toNamed(const ConnectionPtr &connection, const char *name, const std::vector<char> &frame, Outbox &out);
    void relaySpeak(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void relayMovie(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    // The file store's messages (50 to 54) and the offer (71): filestore.cpp.
    void fileStoreMessage(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void serveRoomContent(const ConnectionPtr &connection, int type, const QByteArray &payload, Outbox &out);
    void addParticipant(const QByteArray &name, int roomId, Outbox &out, bool chairman = false);
    void removeParticipant(const QByteArray &name, Outbox &out);
    std::vector<ConnectionPtr> inRoom(int roomId) const;
    const SimRoom *findRoom(int roomId) const;

    SimConfig config_;
    SimAdministration admin_{config_};
    FrameRecorder *recorder_;
    int listener_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::vector<ConnectionPtr> connections_;
    struct RoomMode {
        int chairmanControl = 0;
        int recordingPermission = 1;
        int chatSound = 0;
    };
    std::map<int, RoomMode> roomModes_;
    RoomContent roomContent_;
    RoomRouting routing_;
    int nextConnectionId_ = 1;
    int nextUserId_ = 1001;
    long long nextJoin_ = 1;
    GateObserver gateObserver_;
    // Last, so destroyed first: its download threads send through this
    // server and are joined while all of it is still there.
    SimFileStore files_;
};
