#pragma once

#ifdef ZEMBRICA_MEDIA_LIBRARY
#error "the media library reaches the session only through its MediaSink (mediasink.h) and AudioSession (audiosession.h)"
#endif

// The conference session: the one object of the client's meeting state, the
// façade over its parts.
//
// Threads: the GUI thread, the connect thread, the receive thread (which runs
// the dispatcher), the audio mixing thread and the codec channels' threads all
// reach the session; the microphone's audio thread reaches it only through
// SessionAudio. Windows and dialogs get it, or the parts they use, passed in.
// Each part says in its own header what it owns and which threads call it:
// the room state (roomState(), roomstate.h), the stream settings
// (streamSettings(), streamsettings.h), the media statistics (statistics(),
// mediastatistics.h), the file store list (fileStoreList(), filestorelist.h),
// the meeting records (records()), the play lists (playLists()), the room and
// user lists (roomUserLists()), the audio room (audioRoom()), the own codec
// channels (mediaChannels()), the cameras (cameras()), the movie stream
// (movie()), the video bindings and the layout lock (videoBindings()), and
// what the meeting window shows (meeting(), meetingstate.h). Windows are
// reached only through posted events (EventTarget) and calls queued to the
// GUI thread.

#include "CConferenceManager.h"
#include "audiobuffer.h"
#include "audioroom.h"
#include "connection.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "filedownload.h"
#include "filestorelist.h"
#include "layoutlock.h"
#include "mediachannels.h"
#include "mediastatistics.h"
#include "meetingrecords.h"
#include "moviestream.h"
#include "pictureassembly.h"
#include "playlists.h"
#include "roomstate.h"
#include "roomuserlists.h"
#include "fileuploader.h"
#include "meetingstate.h"
#include "sessionaudio.h"
#include "sessioncamerahost.h"
#include "sessioncameras.h"
#include "sessionmediasink.h"
#include "sessionmoviesink.h"
#include "serversilencewatch.h"
#include "sessionwindow.h"
#include "streamsettings.h"
#include "videobindings.h"
#include "sessionrecords.h"
#include "wireframe.h"

#include <optional>
#include <array>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

class QPixmap;
struct CControlMessage;
class CFFmpgLink;

// The socket and send path shared by every sender in the program.
int UDTSendData(const char *data, int size);

class ShutdownSequence;

// The meeting window's part in each step of the shutdown sequence; a
// missing part is skipped.
struct WindowShutdown {
    std::function<void()> stopTimers;  // its timers, the reconnection with them
    std::function<void()> stopCapture; // grabbers, cameras, test video, movie player, captions
    std::function<void()> closeAudio;  // its message sound
    std::function<void()> uploadAtClose; // a running sign-in, before the connection closes
    // Closes the connection instead of the session's CloseSocket (tests
    // look at the window at that moment).
    std::function<void()> closeConnection;
};

class Zembrica
{
public:
    Zembrica();
    ~Zembrica();
    Zembrica(const Zembrica &) = delete;
    Zembrica &operator=(const Zembrica &) = delete;

    // ---- connection ----
    // The façade over the connection (Connection): the login entry, the
    // bodies of its connect and receive threads, the reader, the send path
    // and the close.
    // Threads: interfaceSetEnv and CloseSocket on the GUI thread;
    // TCPThread/ConectToServer on the connect thread; TCPReceiveThread/
    // ProcessMsg on the receive thread; the rest of the group any thread.
    void interfaceSetEnv(const QString &address, const QString &port, const QString &name,
                         const QString &password, const QString &role);
    static void TCPThread(void *session);
    int ConectToServer();
    static void TCPReceiveThread(void *session);
    int ProcessMsg();
    // Closes the screen recording, ends the mixing thread (then frees the
    // echo cancellers) and asks the connection to close. Returns at once:
    // the connection's threads end by themselves (the shutdown sequence
    // waits for them).
    int CloseSocket();
    // Queues a framed message for the connection's sender thread (or hands
    // it to frameSender): the size when queued, 0 when not connected or
    // when the message, a picture, was dropped. Never waits for the network.
    int sendFrame(const char *data, int size);
    // Connected (or frames go to frameSender); an attempt or a connection
    // is under way or ending.
    bool connected() const;
    bool running() const;
    Connection::State connectionState() const { return connection_.state(); }
    // After a picture of that type (12, 32, 38, 66) was dropped: true once.
    bool takeKeyFrameRequest(std::uint8_t messageType);
    // Bytes of control messages (the file store's data among them) still
    // waiting to be written.
    std::size_t sendBacklogBytes() const;

    // ---- shutdown ----
    // The steps of the program's one shutdown order, with the meeting
    // window's part in each: timers and reconnection; capture and captions;
    // mixing and display threads; audio devices; the sign-in upload and the
    // connection (its threads joined); UDT's clean-up. main() adds the
    // freeing of the windows and the session. Each step is safe to run again.
    // Threads: the GUI thread (the address and port: any thread).
    void addShutdownSteps(ShutdownSequence &sequence, const WindowShutdown &window);
    // The same steps without a window (the destructor runs them too).
    void shutdown();
    // The server address and port of the last login, as they were given
    // (the window logs in again with them after a loss).
    QString serverAddress() const;
    QString serverPort() const;

    // ---- dispatcher ----
    // One whole message of that type (the frame head's type byte), handed
    // on to its handler (see the message table in wire.h).
    // Threads: the receive thread (tests and the fuzzer: their own, one at
    // a time).
    int DealTCPData(char *payload, int length, char type);

    // ---- senders ----
    // Each builds its message and queues it for the connection's sender
    // thread (sendFrame): never waits for the network.
    // Threads: any thread, unless said (the dispatcher's answers go out from
    // the receive thread, the windows' commands from the GUI thread).
    int SendDataType(const char *payload, int length, int type);
    // The super administrator's password check (89). The server grants the
    // right to one connection: once accepted, the check is sent again after
    // every reconnection, so that the open administration keeps working.
    void sendManagementLogin(const CUserNameData &record);
    // The super administrator's password was changed: the renewal uses the new one.
    void managementPasswordChanged(const QString &password);
    int SendLoginNameData(int socket, const CUserNameData &record);
    int SendLoginUserData(int socket, const CUserLoginData &record);
    int SendUnSelectUserData(int socket, const CUserLoginData &record);
    int SendCloseUserData(int socket, const CUserLoginData &record);
    int SendSelRoomID(int socket, const CSelRoomData &record);
    void sendSelRoomID(int roomId);
    void SendChairmanSelUserData(const char *name, int kind, int on, int window);
    void SendChairmanCloseSelUserData(const char *name, int kind, int on, int window);
    void SendHasVideo(int kind, int has, const char *ownName, const char *addressee);
    void SendTextLine(int window, int on, const char *addressee);
    void SendDeleteAllVideo(int parameter, const char *name);
    void SetRoomModel(int mode, int recording, int chatSound);
    // The mode menu's change, on the GUI thread: window asks the chairman.
    void SetRoomModel(SessionWindow &window);
    void SendFPScreenMode(bool on);
    void SendMovieASKData(int flag, const char *name);
    void SendChairmanSelLoginUserData(const char *user, const char *newcomer, int kind, int on, int window);
    void SendChairmanInterfaceSelUserData(const char *addressee);
    void SendChairmanFPInterfaceSel(const char *addressee, int page);
    void SendChairmanInterfaceLoginSelUserData(const char *newcomer);
    void SendChairmanLoginUserData(const char *newcomer);
    void SendChairmanSendTextLine(const char *newcomer);
    void SendKeepAlive();
    // Names and window indexes of the videos the chairman has put in windows
    // (bindings made by the rotation excluded), in name order.
    std::vector<std::pair<QByteArray, int>> chairmanVideoSelections() const;

    // ---- start-up and single instance ----
    // Threads: ConnectTCPMuliteExe from main() before any window; the
    // listener runs on its own thread; starting and stopping it on the GUI
    // thread.
    static bool ConnectTCPMuliteExe();
    // The guard's port (kSingleInstancePort); tests move it so parallel
    // tests do not meet.
    static constexpr int kSingleInstancePort = 7308;
    static void setSingleInstancePort(int port);
    static int singleInstancePortNumber();
    static void OpenTCPMuliteExeThread(void *session);
    // The listener runs on a thread the session owns (started at a login,
    // joined by shutdown); one that could not bind ends at once.
    void startSingleInstanceListener();
    void stopSingleInstanceListener();

    // ---- log ----
    // Threads: any thread (the camera threads write it).
    static QString WriteLogFile(const QString &message);

    // ---- text ----
    // Threads: any thread (no state).
    static QByteArray turnUTF8ToGBK(const QString &text);
    static QString turnGBKToUnicode(const char *gbk);
    static QByteArray turnGBKToUTF8(const char *gbk);
    static QString StringToQString(const std::string &gbk);
    static void QStringToString(const QString &text, char *destination, int width);

    // ---- notices and chat ----
    // Threads: any thread, the receive thread among them: each line is
    // ordered under the notice lock and posted to the window (kept back while
    // there is none); nothing here touches a widget.
    void ShowMessage(const QString &notice);
    void SetMsg(const char *name, int flag);
    void ReceiveVideoConferenceUserData(int flag, const char *name);
    void ReceiveRemoteMSG(const char *sender, const char *text, int length);
    void SendMsgData(const char *receiver, const char *text, int length, const char *sender, int roomId);
    // The echo of a line this user sent: the last line, shown in the notice area.
    void addOwnChatLine(const QString &echo);

    // ---- play lists and has-no lists ----
    // Threads: any thread (each list is guarded inside); the selections go
    // out as senders do.
    // Stream kinds of selectPlayer/unSelectPlayer: 0 video, 1 audio,
    // 2 document area, 3 screen (the selection record's numbering).
    void selectPlayer(const char *name, int kind);
    void selectPlayer();
    void newSelectPlay(int kind);
    void deliverScreenSetting();
    void deliverFileSetting();
    void unSelectPlayer(const char *name, int kind);
    // kind: "audio", "video", "file" or "screen".
    void SendUserListData(const char *name, const QString &kind, int on);
    void AddAudioPlay(const char *name);
    void AddChairManPlay(const char *name);
    void AddFilePlay(const char *name);
    void AddScreenPlay(const char *name);
    void DeleteAudioPlay(const char *name);
    void DeleteChairManPlay(const char *name);
    void DeleteFilePlay(const char *name);
    void DeleteScreenPlay(const char *name);
    void DeleteHasNoVideo(const char *name);
    void DeleteHasNoAudio(const char *name);
    void DeleteHasNoScreen(const char *name);
    void DeleteHasNoFile(const char *name);
    bool isHasAudioPlay(const char *name) const;
    bool isHasFilePlay(const char *name) const;
    bool isHasScreenPlay(const char *name) const;
    bool isHasChairManPlay(const char *name) const;
    bool isHasNoVideo(const char *name) const;
    bool isHasNoAudio(const char *name) const;
    bool isHasNoScreen(const char *name) const;
    bool isHasNoFile(const char *name) const;
    // Whether anyone is on the chairman list, and on the screen list.
    bool anyChairManPlay() const;
    bool anyScreenPlay() const;
    // The own streams (type 61's kinds: 0 camera, 1 microphone, 2 screen,
    // 3 document area): whether each is there now; the camera's place may be
    // the network camera's or the test video's.
    std::array<bool, 4> ownStreams() const;
    // Tells the room whether the own stream of that kind is there now (and
    // the own row of the user list): when it starts or stops.
    void announceOwnStream(int kind);
    // All four, as after a reconnection.
    void announceOwnStreams();
    // The GBK name at that position of the sorted user list; empty past its end.
    QByteArray returnPlayerName(int index) const;
    // ---- end of play lists and has-no lists ----

    // ---- dispatcher ----
    // Where framed messages go: the UDT socket unless a test or the fuzzer
    // puts something else here (before anything is sent). Returns the one
    // it replaces.
    std::function<int(const char *, int)> setFrameSender(std::function<int(const char *, int)> sender)
    {
        return std::exchange(frameSender_, std::move(sender));
    }

private:
    std::function<int(const char *, int)> frameSender_;

public:
    // ---- end of dispatcher ----

    // ---- windows ----
    // Threads: publish and withdraw on the GUI thread; posting and queueing
    // from any thread (the one road from a worker thread to the windows).
    // Publishes the meeting window once its constructor has returned; the
    // window withdraws itself in its destructor.
    void publishMainWindow(QObject *window);
    void withdrawMainWindow(QObject *window);
    bool hasMainWindow() const { return mainWindowEvents_.exists(); }
    bool postToMainWindow(int eventType) const { return mainWindowEvents_.post(eventType); }
    template <typename Payload>
    bool postToMainWindow(int eventType, Payload payload) const
    {
        return mainWindowEvents_.post(eventType, std::move(payload));
    }
    // Runs fn on the GUI thread with the main window, if one exists then.
    bool queueToMainWindow(std::function<void(SessionWindow *)> fn) const;

    // What the meeting window shows and what the user switched on, for the
    // threads that need it (written by the window on the GUI thread).
    MeetingState &meeting() { return meeting_; }
    const MeetingState &meeting() const { return meeting_; }
    // The meeting dialogs' ends of the road.
    DialogReceivers &dialogReceivers() { return dialogs_; }
    // The file store dialog's running download.
    FileDownload &fileDownload() { return fileDownload_; }
    // The upload into the file store: the session's, so that it goes on to
    // its end when the dialog that started it closes.
    FileUploader &fileUpload() { return fileUpload_; }

private:
    // Kept in this place of the declaration order (they are made before
    // and freed after the members below).
    MeetingState meeting_;
    DialogReceivers dialogs_;
    FileDownload fileDownload_;
    FileUploader fileUpload_{*this};

public:
    // After a download ended: the next offered file, if one waits, is asked about.
    void offerWaitingDownload();

    // The room entered and the window title: written by the receive thread
    // and the dialogs, read by the window; copies under a lock.
    QString roomName() const;
    void setRoomName(const QString &name);
    QString titleText() const;
    void setTitleText(const QString &text);

    // Before logging in again: the server sends the room's users anew (the
    // play lists stay).
    void clearUserList();
    // Snapshots for the windows (copies).
    std::vector<CRoomData> roomListSnapshot() const;
    std::vector<CPlayerData> userListSnapshot() const;
    QString ownNameUnicode() const;

    // ---- codec channels (media engine) ----
    // Threads: the frames from the dispatcher on the receive thread; the
    // window bindings from the GUI thread and the receive thread (the
    // bindings' lock orders them); followTilePicture any thread;
    // closeMediaChannels on the GUI thread at the end.
    // What every channel of the session sends, counts and shows goes
    // through this sink; it lives as long as the session.
    MediaSink *mediaSink() { return &mediaSink_; }
    // The session's own three channels (camera and microphone, screen,
    // document area), alive as long as the session.
    MediaChannels &mediaChannels() { return mediaChannels_; }
    // Closes the own channels and stops and frees the decoders of the
    // video windows; at the end of the program.
    void closeMediaChannels();

    // Video frames from the dispatcher (types 12, 32, 38).
    void dealVideoFrame(const char *payload, int length);
    void dealShareFrame(const char *payload, int length, std::uint8_t type);

    // Video windows 0-28 bound to decoders (videoBindings()).
    void deliverVideoSetting(const char *name, int window);
    void OpenVideoPlayer(const char *name, int window);
    void OpenTurnVideoPlayer(const char *name, int window, bool captionLine);
    void DisplayNoVideo(CFFmpgLink *decoder);
    // A window's decoder began or stopped showing pictures (any thread): the
    // window's painting follows on the GUI thread.
    void followTilePicture(std::uint64_t windowId);
    void DeleteVideoPlay(const char *name);
    void CloseAllVideo();
    bool isHasVideoPlay(const char *name) const;
    bool isHasVideo(int window) const;
    int SearchWindowID(int start, int count) const;
    int GetVideoSel(CFFmpgLink *decoder) const;
    void ReceiveTextLine(int window, bool on);
    // The video half of the stream selection: ask the server for a user's
    // camera (type 14, kind 0), and stop it: every binding of the user ends,
    // its windows show the no-video picture, type 39 goes out.
    void requestUserVideo(const char *name);
    void stopUserVideo(const char *name);
    // Screen (channel 1) and document (channel 2) decoders, prepared once.
    void prepareShareDecoder(CFFmpgLink *channel, bool document);
    // ---- end of codec channels ----

    // The room and user lists behind the snapshots below (guarded inside;
    // tests and tools fill them here).
    RoomUserLists &roomUserLists() { return roomUserLists_; }

    // The play lists and has-no lists behind the functions above (each
    // guarded inside; tests and tools read and fill them here).
    PlayLists &playLists() { return playLists_; }

    // The remote video bound to the video windows, and the layout lock
    // (guarded inside).
    VideoBindings &videoBindings() { return videoBindings_; }
    const VideoBindings &videoBindings() const { return videoBindings_; }

    // ---- audio room ----
    // The mixing thread, the speaker rings, the echo canceller, the caption
    // client and the audio devices (see AudioRoom for who calls what).
    AudioRoom &audioRoom() { return audioRoom_; }
    // Mixing thread: InitPlayer starts it once; it ends at the end of the
    // period in which CloseSocket or the shutdown asked it to stop, and the
    // echo cancellers are released only after it has been joined
    // (releaseEchoCancellers).
    void InitPlayer();
    void deliverAudioSetting(char *buffer);
    void CreateAudioBufferThread();
    bool isMixingThreadRunning();
    static void AudioBufferThread(void *session);
    // Frees the cancellers. After CloseSocket it first joins the mixing
    // thread (at most one period); while the thread runs on, they are taken
    // from under it (EchoCancellers uses them only under its lock).
    void releaseEchoCancellers();
    // Message type 13 from the dispatcher.
    void dealAudioFrame(const char *payload, int length);
    // One processed microphone frame to channel 0's Opus sender.
    void sendMicrophoneFrame(const std::int16_t *processed, unsigned char *scratch);
    // What the microphone's audio thread reaches of the session.
    AudioSession &audioSession() { return audioSession_; }
    // ---- end of audio room ----

    // ---- cameras ----
    // Threads: CloseV4L2Device on the GUI thread; AddHasNoVideo any thread.
    // The local camera and the network camera, and where their preview
    // draws (see SessionCameras).
    SessionCameras &cameras() { return cameras_; }
    // Releases the local camera; nothing when there is none.
    void CloseV4L2Device();
    // Puts a name on the has-no-video list; false when it was there already.
    bool AddHasNoVideo(const char *name);
    // ---- end of cameras ----


    // ---- movie stream ----
    // Threads: the messages on the receive thread; the rest any thread
    // unless said.
    // The member's side of a chairman's movie: its receiver, rate and offer.
    MovieStream &movie() { return movie_; }
    // What the chairman's movie player sends and asks through (any thread).
    MovieSink *movieSink() { return &movieSink_; }
    // Messages 63 to 67 from the dispatcher.
    void dealMovieMessage(std::uint8_t type, const char *payload, int length);
    // The chairman who offered the last movie (GBK; empty when none).
    QByteArray movieRequester() const;
    void setMovieRequester(const QByteArray &gbkName);
    // The room's chairman as his announcements named him (GBK), empty when
    // none is known.
    QByteArray roomChairman() const;
    // Publishing the window: an offer that waited for it is asked now.
    void askWaitingMovieOffer();
    // A 49-byte short request record (45, 64, 68) to the named user.
    void sendShortRequest(std::uint8_t type, int answer, const QByteArray &gbkName);
    // Message 65: the settings block of the movie player to a member (30 bytes).
    void sendMovieSettings(const char *member, const std::array<char, MovieWire::kSettingsSize> &block);
    // Output 2 at the movie's rate, two channels (GUI thread).
    void openMovieOutput(int sampleRate);
    // Writes converted movie sound to output 2; false without it.
    bool playMovieSound(const char *pcm, int bytes);
    // ---- end of movie stream ----

    // The files offered to this participant, asked about one at a time,
    // oldest first (at most kMaxOfferedFiles wait). The name goes back to
    // the server in the bytes it came in.
    struct OfferedFile {
        QString name;
        QByteArray gbkName;
    };
    static constexpr std::size_t kMaxOfferedFiles = 100;
    // The oldest offered file, taken off the list (asked about once,
    // accepted or not); none when none waits.
    std::optional<OfferedFile> takeOfferedFile();
    bool hasOfferedFile() const;
    // The names of the offered files that wait, oldest first.
    std::vector<QString> offeredFileNames() const;
    // The file store's list as the server last sent it.
    FileStoreList &fileStoreList() { return fileStoreList_; }

    // ---- meeting records ----
    // Chat history, sign-in, administration lists and notes: each guarded
    // inside the records, reached only through their functions.
    // Threads: any thread.
    MeetingRecords &records() { return records_; }
    // ---- end of meeting records ----

    // The room and this client's place in it (single values, any thread).
    RoomState &roomState() { return roomState_; }
    const RoomState &roomState() const { return roomState_; }
    // The own streams' settings (written on the GUI thread, read by any).
    StreamSettings &streamSettings() { return streamSettings_; }
    const StreamSettings &streamSettings() const { return streamSettings_; }
    // What the media streams moved and lost (any thread).
    MediaStatistics &statistics() { return statistics_; }
    const MediaStatistics &statistics() const { return statistics_; }

    // ---- login record ----
    // Written by interfaceSetEnv on the GUI thread, read by the connect,
    // receive and encoder threads: only ever copied, under loginMutex_.
    CUserNameData loginRecord() const;
    // The own name as it travels: 30 GBK bytes (empty before a login).
    Wire::NameField ownName() const;
    // Sets the own name alone, for tools and tests that never log in.
    void setOwnName(const QString &name);
    // The password of the last login (held in memory only): the window logs
    // in again with it after a loss; the password dialog changes it.
    QString loginPassword() const;
    void setLoginPassword(const QString &password);
    // ---- end of login record ----

    // The login dialog registers itself for the connection's answers and
    // withdraws in its destructor (false when it was not the one registered).
    void publishLoginDialog(QObject *dialog) { loginDialog_.set(dialog); }
    bool withdrawLoginDialog(QObject *dialog) { return loginDialog_.clear(dialog); }
    bool hasLoginDialog() const { return loginDialog_.exists(); }
    bool postToLoginDialog(int eventType) const { return loginDialog_.post(eventType); }

    // The type-31 picture under way (receive thread only).
    PictureAssembly &pictureAssembly() { return pictureAssembly_; }
    // The last notice or chat line shown (under the notice lock).
    QString lastNoticeLine() const;

private:
    void dealLoginRefusal(std::uint8_t type);
    void dealRoomRecord(const char *payload, int length);
    void dealUserRecord(const char *payload, int length);
    void dealPresence(const char *payload, int length);
    void dealChatLine(const char *payload, int length);
    void dealRoomMode(const char *payload, int length);
    void dealRoomAssigned(const char *payload, int length);
    void dealChairmanSelection(const char *payload, int length);
    void dealPictureChunk(const char *payload, int length);
    void dealChairmanCloseWindow(const char *payload, int length);
    void dealSpeakAnswer(const char *payload, int length);
    void dealFileList(const char *payload, int length);
    void dealDownloadData(const char *payload, int length);
    void dealDownloadAborted();
    void dealRotation(const char *payload, int length);
    void dealStreamAnnouncement(const char *payload, int length);
    void addSharePlay(bool document, const char *name);
    void deleteSharePlay(bool document, const char *name);
    // False when the notice is too short to name a file.
    bool dealFileNotice(const char *payload, int length);
    void dealXmlRecords(std::uint8_t type, const char *payload, int length);
    // Dialogs are reached only while the main window that keeps them exists.
    template <typename... Payload>
    bool postToDialog(EventTarget DialogReceivers::*target, int eventType, Payload... payload)
    {
        return hasMainWindow() && (dialogs_.*target).post(eventType, std::move(payload)...);
    }
    void announceMissingStreams(const char *addressee);
    // Puts a name on the has-no list of an announcement kind (hasNone) or
    // takes it off; true when the list changed.
    bool markHasNo(int kind, const QByteArray &gbkName, bool hasNone);
    void postNotice(const QString &line);
    void insertSortedUser(const CPlayerData &record);
    void sendControlMessage(std::uint8_t type, const CControlMessage &message);
    void sendChairmanSelection(std::uint8_t type, const char *name, int kind, int on, int window);
    void sendInterfaceState(const char *addressee, int tileCount, int fullScreen, int page);
    void runSingleInstanceListener();
    Connection::Hooks connectionHooks();
    bool recvExactly(int socket, char *buffer, int length);

    SessionMediaSink mediaSink_{*this};
    // Right after the sink its channels use: they go after every thread
    // and part declared below.
    MediaChannels mediaChannels_{&mediaSink_};
    VideoBindings videoBindings_{mediaSink_};
    SessionMovieSink movieSink_{*this};
    // The cameras reach the session through their host; the network
    // camera's reader is joined before the host goes (declared after it).
    SessionCameraHost cameraHost_{*this};
    SessionCameras cameras_{cameraHost_, cameraHost_};
    // The accepted management check (held in memory only, like the login
    // password), the one waiting for its answer, and whether the answer
    // awaited is the renewal's after a reconnection.
    void dealManagementAnswer(bool accepted);
    void renewManagementLogin();
    std::mutex managementMutex_;
    std::optional<CUserNameData> managementLogin_;
    std::optional<CUserNameData> managementAsked_;
    bool managementRenewing_ = false;
    mutable std::mutex loginMutex_;
    char server_ip[Wire::kNameSize + 1] = {};
    char server_port[Wire::kNameSize + 1] = {};
    CUserNameData userNameData{};
    QString loginPassword_;
    // The room chosen, as the selection and login records send it.
    CUserLoginData userLoginData_{};
    CSelRoomData selRoomData_{};

    RoomState roomState_;
    StreamSettings streamSettings_;
    MediaStatistics statistics_;
    FileStoreList fileStoreList_;
    // The connection's answers to the login dialog, the rest to the
    // meeting window.
    EventTarget loginDialog_;
    EventTarget mainWindowEvents_;

    // Orders the notice lines: each is posted (or kept back while there is
    // no main window) under it, and the last line is set under it.
    mutable std::mutex noticeMutex_;
    QString lastLine_;
    // Lines added while no main window exists, shown when one is published.
    std::deque<QString> noticeBacklog_;
    // Declared before the threads below: they have ended before the
    // records (the chat history's writer among them) go.
    MeetingRecords records_;
    PlayLists playLists_;
    RoomUserLists roomUserLists_;
    mutable std::mutex offeredFilesMutex_;
    std::vector<OfferedFile> offeredFiles_;
    mutable std::mutex textMutex_; // room name and title
    QString roomName_;
    QString titleText_;

    std::mutex listenerMutex_; // listenerFd_, listenerStopped_, the thread slot
    std::thread listenerThread_;
    int listenerFd_ = -1;
    std::atomic<bool> listenerStopped_{false};
    std::atomic<bool> listenerEnded_{false};

    SessionAudio audioSession_{*this};
    AudioRoom audioRoom_{audioSession_};
    // After the audio room, so it goes first: its sound goes to output 2.
    MovieStream movie_;

    std::vector<char> receiveBuffer_;
    // A server gone without closing shows as silence (receive thread only).
    ServerSilenceWatch serverSilence_;
    PictureAssembly pictureAssembly_;

    // Last: its threads run the dispatcher over everything above. The
    // session's shutdown has joined them before any member goes.
    Connection connection_{connectionHooks()};
};

// The program's one session. main() owns it (built after the QApplication,
// freed before it) and the constructor publishes it here; nothing may reach
// it before it is built or after it is freed.
extern Zembrica *zembrica;
