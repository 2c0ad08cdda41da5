#include "zembrica.h"

#include "audioinput.h"
#include "ffmpeglink.h"
#include "framereader.h"
#include "gbktext.h"
#include "localtimetext.h"
#include "receivemoviedata.h"
#include "reconnectschedule.h"
#include "shutdownsequence.h"
#include "udtlibrary.h"
#include "udpblast.h"
#include "udtconnect.h"
#include "customevents.h"
#include "wire.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaObject>
#include <QTextStream>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

Zembrica *zembrica = nullptr;

int UDTSendData(const char *data, int size)
{
    return zembrica ? zembrica->sendFrame(data, size) : 0;
}

Zembrica::Zembrica()
    : receiveBuffer_(Wire::kMaxFrameSize)
{
    movie_.receiver().setSoundOutput([this](const char *pcm, int bytes) { return playMovieSound(pcm, bytes); });
    Q_ASSERT(!zembrica);
    zembrica = this;
}

Zembrica::~Zembrica()
{
    // The local streams' channels go with their part, once no thread
    // that used them runs.
    shutdown();
    if (zembrica == this)
        zembrica = nullptr;
}

// ---------------------------------------------------------------------------
// Shutdown

void Zembrica::addShutdownSteps(ShutdownSequence &sequence, const WindowShutdown &window)
{
    const auto call = [](const std::function<void()> &step) {
        if (step)
            step();
    };
    // Nothing starts anything new from here on: no timer fires, no
    // reconnection is tried, no second program is let in.
    sequence.add("timers and reconnection", [this, window, call] {
        call(window.stopTimers);
        stopSingleInstanceListener();
    });
    // Nothing produces anything to send any more.
    sequence.add("capture and captions", [this, window, call] {
        call(window.stopCapture);
        cameras_.closeCameras();
        audioRoom_.closeMicrophone();
    });
    // The mixing thread ends with its current period (the echo cancellers
    // go after it); the decoders' display threads stop while the tiles
    // they draw into still exist.
    sequence.add("mixing and display threads", [this] {
        audioRoom_.requestMixingStop();
        releaseEchoCancellers();
        movie_.receiver().stop();
        closeMediaChannels();
    });
    // Every stream closes on the audio thread, which then ends.
    sequence.add("audio devices", [this, window, call] {
        call(window.closeAudio);
        audioRoom_.closeAudioDevices();
        audioRoom_.stopDevicesThread();
    });
    // What is said at the end goes out before the connection closes (a
    // running upload into the file store tells the server it is called off,
    // within a bounded time; its thread ends below); the connection's
    // threads are joined, and with them every UDT call of ours.
    sequence.add("sign-in and connection", [this, window, call] {
        fileUpload_.cancelAndWait(std::chrono::seconds(2));
        call(window.uploadAtClose);
        if (window.closeConnection)
            window.closeConnection();
        else if (!audioRoom_.mixingStopRequested() || connection_.state() != Connection::State::Idle)
            CloseSocket(); // unless an earlier run closed it and nothing opened it again
        while (!connection_.waitUntilIdle(std::chrono::hours(1))) {
        }
        // A message read meanwhile may have bound a decoder.
        closeMediaChannels();
        // The upload's thread, whose sends now go nowhere.
        fileUpload_.stop();
        records_.chatWriter().flush();
    });
    sequence.add("UDT clean-up", [] { UdtLibrary::cleanup(); });
}

void Zembrica::shutdown()
{
    ShutdownSequence sequence;
    addShutdownSteps(sequence, WindowShutdown());
    sequence.run();
}

// ---------------------------------------------------------------------------
// Connection

Connection::Hooks Zembrica::connectionHooks()
{
    Connection::Hooks hooks;
    hooks.connect = [this] { TCPThread(this); };
    hooks.receive = [this] { TCPReceiveThread(this); };
    hooks.lost = [this] { postToMainWindow(ZEvent::ConnectionLost); };
    hooks.videoDropped = [this](std::uint8_t) {
        // A picture of ours the network could not take: counted on its own
        // and shown in the status bar; the loss dialog's figures are of
        // received video only.
        ++statistics_.sentVideoDropped;
        ++statistics_.statusLostFrames;
    };
    return hooks;
}

bool Zembrica::connected() const
{
    // A test or the fuzzer that takes the frames counts as a connection.
    return frameSender_ || connection_.state() == Connection::State::Connected;
}

bool Zembrica::running() const
{
    return connection_.state() != Connection::State::Idle;
}

void Zembrica::interfaceSetEnv(const QString &address, const QString &port, const QString &name,
                               const QString &password, const QString &role)
{
    startSingleInstanceListener();

    {
        // The connect thread may be sending the previous record right now:
        // it sends a copy taken under this lock, never a half-written one.
        std::lock_guard<std::mutex> lock(loginMutex_);
        std::memset(&userNameData, 0, sizeof(userNameData));
        std::memset(server_ip, 0, sizeof(server_ip));
        std::memset(server_port, 0, sizeof(server_port));
        GbkText::writeField(server_ip, Wire::kNameSize, address);
        GbkText::writeField(server_port, Wire::kNameSize, port);
        GbkText::writeField(userNameData.userName, Wire::kNameSize, name);
        GbkText::writeField(userNameData.password, Wire::kNameSize, password);
        const QByteArray roleBytes = GbkText::fromUnicode(role);
        userNameData.role = roleBytes.isEmpty() ? '\0' : roleBytes[0];
    }

    // A new login gets a fresh room list: the server sends the whole list again.
    roomUserLists_.clearRooms();

    switch (connection_.login()) {
    case Connection::Login::Started:
        break;
    case Connection::Login::Connected:
        SendLoginNameData(0, loginRecord());
        break;
    case Connection::Login::Busy:
        // An attempt is under way and will send this login record (or the
        // last connection is still ending).
        break;
    }
}

void Zembrica::TCPThread(void *session)
{
    static_cast<Zembrica *>(session)->ConectToServer();
}

namespace {
struct AddressList {
    addrinfo *list = nullptr;
    ~AddressList()
    {
        if (list)
            freeaddrinfo(list);
    }
};

addrinfo streamHints()
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    return hints;
}
} // namespace

int Zembrica::ConectToServer()
{
    const addrinfo hints = streamHints();
    AddressList local;
    bool ok = getaddrinfo(nullptr, "7400", &hints, &local.list) == 0;
    if (!ok)
        std::printf("incorrect network address.\n");

    UDTSOCKET socket = UDT::INVALID_SOCK;
    if (ok) {
        socket = UDT::socket(local.list->ai_family, local.list->ai_socktype, local.list->ai_protocol);
        ok = socket != UDT::INVALID_SOCK;
    }
    if (ok) {
        CCCFactory<CUDPBlast> factory; // UDT keeps a clone
        UDT::setsockopt(socket, 0, UDT_CC, &factory, sizeof(factory));
        // UDT's default linger lets close wait up to three minutes for data
        // the server never acknowledges: a server that is gone would hold
        // shutdown and a reconnection back. A second still delivers what
        // was sent just before a close. (The option can only be set before
        // the socket receives.)
        const linger shortLinger{1, 1};
        UDT::setsockopt(socket, 0, UDT_LINGER, &shortLinger, sizeof(shortLinger));
    }

    AddressList peer;
    if (ok) {
        char address[sizeof(server_ip)];
        char port[sizeof(server_port)];
        {
            std::lock_guard<std::mutex> lock(loginMutex_);
            std::memcpy(address, server_ip, sizeof(address));
            std::memcpy(port, server_port, sizeof(port));
        }
        ok = getaddrinfo(address, port, &hints, &peer.list) == 0;
    }
    if (ok) {
        const int segmentSize = 1024;
        UDT::setsockopt(socket, 0, UDT_MSS, &segmentSize, sizeof(segmentSize));
        UDT::setsockopt(socket, 0, UDT_MSS, &segmentSize, sizeof(segmentSize));
        ok = connectUdtSocket(socket, peer.list->ai_addr, static_cast<int>(peer.list->ai_addrlen));
    }

    if (!ok) {
        if (socket != UDT::INVALID_SOCK)
            UDT::close(socket);
        // Nothing is said when the login was given up meanwhile.
        if (connection_.connectFailed()) {
            if (hasMainWindow() && roomState_.reconnecting)
                postToMainWindow(ZEvent::ConnectionLost);
            else
                postToLoginDialog(ZEvent::ConnectTimedOut);
        }
        return 0;
    }

    CCC *control = nullptr;
    int size = sizeof(control);
    if (UDT::getsockopt(socket, 0, UDT_CC, &control, &size) != UDT::ERROR && control) {
        if (auto *blast = dynamic_cast<CUDPBlast *>(control))
            blast->setRate(CUDPBlast::kDefaultRateMbps);
    }
    // Nothing the file store asked for on an earlier connection is on the way.
    fileDownload_.connectionStarted();
    // The login record goes out first on the new connection.
    const CUserNameData record = loginRecord();
    if (!connection_.connected(socket, Wire::buildFrame(Wire::Login, &record, sizeof(record))))
        return 0;
    if (roomState_.reconnecting && roomState_.mainWindowReady && hasMainWindow()) {
        postToMainWindow(ZEvent::Reconnected);
        ShowMessage(ReconnectSchedule::reconnectedNotice()
                    + QString::fromStdString(LocalTimeText::now(LocalTimeText::kTime)));
    }
    return 1;
}

void Zembrica::TCPReceiveThread(void *session)
{
    auto *self = static_cast<Zembrica *>(session);
    // The grace period after a loss is the connection's (Connection::kLostGrace).
    if (self->connection_.state() == Connection::State::Connected)
        self->ProcessMsg();
}

bool Zembrica::recvExactly(int socket, char *buffer, int length)
{
    int received = 0;
    while (received < length) {
        const int count = UDT::recv(socket, buffer + received, length - received, 0);
        if (count > 0) {
            serverSilence_.heard(ServerSilenceWatch::Clock::now());
            received += count;
            continue;
        }
        // The read waits a limited time (Connection::kReceiveTimeoutMs) so
        // that a server gone silent is noticed here.
        if (count == UDT::ERROR && UDT::getlasterror().getErrorCode() == CUDTException::ETIMEOUT) {
            const auto now = ServerSilenceWatch::Clock::now();
            UDT::TRACEINFO counters;
            if (UDT::perfmon(socket, &counters, false) != UDT::ERROR)
                serverSilence_.acknowledgementsCounted(
                    static_cast<std::int64_t>(counters.pktRecvACKTotal) + counters.pktRecvNAKTotal,
                    counters.pktFlightSize > 0, now);
            if (!serverSilence_.silentTooLong(now))
                continue;
            std::printf("nothing from the server for %lld ms: connection given up\n",
                        static_cast<long long>(serverSilence_.silenceAt(now).count()));
            std::fflush(stdout);
            return false;
        }
        if (count == UDT::ERROR)
            std::printf("send:error=%s\n", UDT::getlasterror().getErrorMessage());
        return false;
    }
    return true;
}

int Zembrica::ProcessMsg()
{
    const int socket = connection_.socket();
    serverSilence_.start(ServerSilenceWatch::Clock::now());
    FrameReader reader(receiveBuffer_, Wire::kMaxFrameSize);
    const FrameReader::End end = reader.run(
        [this, socket](char *buffer, int length) { return recvExactly(socket, buffer, length); },
        [this](char *payload, int length, std::uint8_t type) {
            if (type == Wire::KeepAlive)
                serverSilence_.keepAliveArrived(ServerSilenceWatch::Clock::now());
            DealTCPData(payload, length, static_cast<char>(type));
        },
        [this] {
            // A closing connection is read until its socket closes.
            const Connection::State state = connection_.state();
            return state == Connection::State::Connected || state == Connection::State::Closing;
        });
    switch (end) {
    case FrameReader::End::Stopped:
        break;
    case FrameReader::End::StreamEnded:
        // Quietly when the connection is being closed.
        connection_.lose();
        break;
    case FrameReader::End::BadHead:
        // Give the connection up and let the reconnection start clean (the
        // sender thread closes the socket).
        std::fprintf(stderr, "bad frame head (marker %08x, length %d): closing connection\n",
                     static_cast<unsigned>(reader.badMarker()), reader.badLength());
        connection_.lose();
        break;
    }
    return 0;
}

int Zembrica::sendFrame(const char *data, int size)
{
    if (frameSender_)
        return frameSender_(data, size);
    if (!data || size <= 0)
        return 0;
    // Queued for the sender thread: no caller ever waits for the network.
    return connection_.send(data, size);
}

bool Zembrica::takeKeyFrameRequest(std::uint8_t messageType)
{
    return connection_.takeKeyFrameRequest(messageType);
}

std::size_t Zembrica::sendBacklogBytes() const
{
    return connection_.controlBacklogBytes();
}

int Zembrica::CloseSocket()
{
    mediaChannels_.screenLink().CloseRecord();
    // The mixing thread ends at the end of its period; the reader ends
    // quietly once the socket closes.
    audioRoom_.requestMixingStop();
    connection_.close();
    releaseEchoCancellers();
    qDebug("close socket ");
    return 1;
}

// ---------------------------------------------------------------------------
// Single instance

namespace {
std::atomic<int> singleInstancePort{Zembrica::kSingleInstancePort};
} // namespace

void Zembrica::setSingleInstancePort(int port)
{
    singleInstancePort = port;
}

int Zembrica::singleInstancePortNumber()
{
    return singleInstancePort;
}

bool Zembrica::ConnectTCPMuliteExe()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(singleInstancePort.load()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connectedToOther = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return !connectedToOther;
}

void Zembrica::startSingleInstanceListener()
{
    std::lock_guard<std::mutex> lock(listenerMutex_);
    if (listenerStopped_)
        return;
    // The listener that holds the port stays for the session's life; one
    // that could not bind has ended and a later login tries again.
    if (listenerThread_.joinable()) {
        if (!listenerEnded_)
            return;
        listenerThread_.join();
    }
    listenerEnded_ = false;
    listenerThread_ = std::thread([this] {
        runSingleInstanceListener();
        listenerEnded_ = true;
    });
}

void Zembrica::stopSingleInstanceListener()
{
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listenerStopped_ = true;
        // Wakes the accept; the thread closes the socket itself.
        if (listenerFd_ >= 0)
            ::shutdown(listenerFd_, SHUT_RDWR);
    }
    if (listenerThread_.joinable())
        listenerThread_.join();
}

void Zembrica::OpenTCPMuliteExeThread(void *session)
{
    static_cast<Zembrica *>(session)->runSingleInstanceListener();
}

void Zembrica::runSingleInstanceListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(singleInstancePort.load()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 2) != 0) {
        ::close(fd);
        return; // another listener (or another program) holds the port
    }
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        if (listenerStopped_) {
            ::close(fd);
            return;
        }
        listenerFd_ = fd;
    }
    for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) {
            if (listenerStopped_ || errno == EINVAL)
                break;
            std::printf("连接失败！\n");
            std::fflush(stdout);
            continue;
        }
        std::printf("连接！\n");
        std::fflush(stdout);
        ::close(client);
        postToMainWindow(ZEvent::BringForward);
    }
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listenerFd_ = -1;
    ::close(fd);
}

// ---------------------------------------------------------------------------
// Windows

void Zembrica::publishMainWindow(QObject *window)
{
    // Under the notice lock: the lines kept back go first, before any line
    // added from now on.
    std::lock_guard<std::mutex> lock(noticeMutex_);
    mainWindowEvents_.set(window);
    if (!window)
        return;
    for (const QString &line : noticeBacklog_)
        mainWindowEvents_.post(ZEvent::NoticeWaiting, ZEvent::NoticeLine{line});
    noticeBacklog_.clear();
    askWaitingMovieOffer();
}

void Zembrica::withdrawMainWindow(QObject *window)
{
    if (!mainWindowEvents_.clear(window))
        return;
    // Its native windows go with it.
    meeting_.forgetWindows();
}

QString Zembrica::roomName() const
{
    std::lock_guard<std::mutex> lock(textMutex_);
    return roomName_;
}

void Zembrica::setRoomName(const QString &name)
{
    std::lock_guard<std::mutex> lock(textMutex_);
    roomName_ = name;
}

QString Zembrica::titleText() const
{
    std::lock_guard<std::mutex> lock(textMutex_);
    return titleText_;
}

void Zembrica::setTitleText(const QString &text)
{
    std::lock_guard<std::mutex> lock(textMutex_);
    titleText_ = text;
}

bool Zembrica::queueToMainWindow(std::function<void(SessionWindow *)> fn) const
{
    return mainWindowEvents_.queue<SessionWindow>([fn = std::move(fn)](SessionWindow &window) { fn(&window); });
}

void Zembrica::clearUserList()
{
    roomUserLists_.clearUsers();
}

std::vector<CRoomData> Zembrica::roomListSnapshot() const
{
    return roomUserLists_.rooms();
}

std::vector<CPlayerData> Zembrica::userListSnapshot() const
{
    return roomUserLists_.users();
}

QString Zembrica::serverAddress() const
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    return GbkText::readFieldUnicode(server_ip, Wire::kNameSize);
}

QString Zembrica::serverPort() const
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    return GbkText::readFieldUnicode(server_port, Wire::kNameSize);
}

CUserNameData Zembrica::loginRecord() const
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    return userNameData;
}

Wire::NameField Zembrica::ownName() const
{
    Wire::NameField name{};
    std::lock_guard<std::mutex> lock(loginMutex_);
    std::memcpy(name.data(), userNameData.userName, name.size());
    return name;
}

void Zembrica::setOwnName(const QString &name)
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    std::memset(userNameData.userName, 0, sizeof(userNameData.userName));
    GbkText::writeField(userNameData.userName, Wire::kNameSize, name);
}

QString Zembrica::loginPassword() const
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    return loginPassword_;
}

void Zembrica::setLoginPassword(const QString &password)
{
    std::lock_guard<std::mutex> lock(loginMutex_);
    loginPassword_ = password;
}

QString Zembrica::ownNameUnicode() const
{
    const Wire::NameField name = ownName();
    return GbkText::readFieldUnicode(name.data(), Wire::kNameSize);
}

// ---------------------------------------------------------------------------
// Log

QString Zembrica::WriteLogFile(const QString &message)
{
    QFile file(QStringLiteral("ZembricaLog.txt"));
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        qDebug() << file.errorString();
        return QStringLiteral("error");
    }
    const QByteArray line = (QString::fromStdString(LocalTimeText::now(LocalTimeText::kDateTime))
                             + QStringLiteral("  ") + message + QLatin1Char('\n'))
                                .toUtf8();
    if (file.write(line) != line.size())
        return QStringLiteral("error");
    return QStringLiteral("ok");
}

// ---------------------------------------------------------------------------
// Text

QByteArray Zembrica::turnUTF8ToGBK(const QString &text)
{
    return GbkText::fromUnicode(text);
}

QString Zembrica::turnGBKToUnicode(const char *gbk)
{
    return gbk ? GbkText::toUnicode(QByteArray(gbk)) : QString();
}

QByteArray Zembrica::turnGBKToUTF8(const char *gbk)
{
    return turnGBKToUnicode(gbk).toUtf8();
}

QString Zembrica::StringToQString(const std::string &gbk)
{
    return GbkText::toUnicode(QByteArray(gbk.data(), static_cast<int>(gbk.size())));
}

void Zembrica::QStringToString(const QString &text, char *destination, int width)
{
    if (destination && width > 0)
        GbkText::writeField(destination, static_cast<std::size_t>(width), text);
}
