// One row per incoming message: the session state it leaves, the frames the
// client answers with and the events (receiver:number) it posts.
#include "dispatchfixture.h"
#include "receivemoviedata.h"
#include "customevents.h"
#include "recordevents.h"
#include "wire.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

using namespace dispatchtest;

namespace {

// Payload for types 29, 30 and 40. In the rows below, kind 0 selects audio, 1 video in a window, 3
// the document, 4 the screen, and 5 and 6 belong to the chairman. The default window 255 is also
// the number seen in sent frames such as "29 me k6 on0 w255".
std::vector<char> selection(std::int32_t kind, const char *name, int on, int window = 255)
{
    // The empty braces zero all that is not set below, so the bytes sent do not depend on what was
    // on the stack.
    CChairmanSelection record{};
    record.kind = kind;
    setName(record.userName, name);
    record.on = static_cast<std::uint8_t>(on);
    // The window travels as one unsigned byte, so a row can pass 0 to 255; larger values would
    // wrap, 256 becoming 0.
    record.window = static_cast<std::uint8_t>(window);
    return bytesOf(record);
}

// Payload shared by types 46, 60, 61 and 62, which read different parts of it. Type 46 takes the
// window from byte1 and the switch from byte3; 60 takes on or off from byte0 and the user from the
// first name; 61 takes the kind from byte1, has or has not from byte3, and the user from the
// second name.
std::vector<char> control(int byte0, int byte1, int byte3, const char *first, const char *second = "")
{
    CControlMessage message{};
    message.byte0 = static_cast<std::uint8_t>(byte0);
    message.byte1 = static_cast<std::uint8_t>(byte1);
    message.byte3 = static_cast<std::uint8_t>(byte3);
    setName(message.firstName, first);
    setName(message.secondName, second);
    return bytesOf(message);
}

// Payload for types 44, 45, 63 and 64. For 45 an answer of 1 grants the right to speak and 0
// refuses it; the rows for 44 and 63 leave it at 0 and depend on the name alone.
std::vector<char> shortRequest(int answer, const char *name)
{
    CShortRequest request{};
    request.answer = static_cast<std::uint8_t>(answer);
    setName(request.userName, name);
    return bytesOf(request);
}

// Payload for types 50, 52 and 54. The status is read per type: in a list (50) 0 clears, 1 adds an
// entry and 2 ends it, while in a download (52) 1 carries data and 3 reports failure. The size is
// whatever the row announces and is not derived from the data, so a row can announce 10 bytes and
// carry 4 or 15.
std::vector<char> fileShare(const char *name, std::int32_t size, std::int32_t status, const std::string &data = "")
{
    CFileShareDataPacketHead head;
    // strncpy fills the rest of the field with zeros after a short name, but writes no terminator
    // when the name is as long as the field, so names here must stay shorter.
    std::strncpy(head.fileName, name, sizeof(head.fileName));
    std::strncpy(head.text1, "t1", sizeof(head.text1));
    std::strncpy(head.text2, "t2", sizeof(head.text2));
    head.fileSize = size;
    head.status = status;
    std::vector<char> payload = bytesOf(head);
    // File data follows the head directly; an empty string leaves a payload that is just the head.
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

// Payload for types 69 and 71, which carry a file name and no data. The name must be shorter than
// the field to keep its terminating zero.
std::vector<char> fileNotice(const char *name)
{
    CFileDataPacketHead head;
    std::strncpy(head.fileName, name, sizeof(head.fileName));
    return bytesOf(head);
}

// The offered names gathered in a QStringList, so that a row can compare names and order in one
// step.
QStringList offeredNames()
{
    QStringList names;
    for (const QString &name : zembrica->offeredFileNames())
        names << name;
    return names;
}

// Payload of the password answers 55 and 87: two 32-bit values, of which the second decides, 1 for
// changed and 0 for refused. LoginPasswordShort sends five bytes of 1, which reach just the first
// byte of that second value, and still expects 1125.
std::vector<char> result(std::int32_t done)
{
    std::int32_t values[2] = {0, done};
    // The 8 is the size of both values in bytes, copied in the machine's own byte order.
    return std::vector<char>(reinterpret_cast<char *>(values), reinterpret_cast<char *>(values) + 8);
}

// Cuts a well-formed payload short. It works on its own copy, and a size above the present one
// would add zero bytes instead of cutting.
std::vector<char> truncated(std::vector<char> payload, std::size_t size)
{
    payload.resize(size);
    return payload;
}

using Step = std::function<void(DispatchFixture &)>;

// One test case. The functions are stored and not called while the table is built, because they
// use the client object, which has to be prepared by the test's fixture first.
struct Row {
    // Becomes part of the test's name, so it may hold letters, digits and underscores only, and
    // must be unique among rows of the same type.
    const char *label;
    // The message type handed to the dispatcher, as a plain number so that types without a name
    // can be tried too.
    int type;
    // Called once, after the setup, right before the dispatch.
    std::function<std::vector<char>()> payload;
    // Brings the client into the state the message meets; null leaves the fresh fixture as it is.
    // Events and frames it causes are not counted.
    Step setup;
    // The full list in order of arrival, duplicates included. An empty list claims that nothing at
    // all was posted.
    std::vector<std::string> events;
    // Frames written as type, name and kind, with on and window for type 29. In frames 14 and 26
    // the kinds are numbered differently from the selections: audio is k1, document k2 and screen
    // k3, where selection() takes 0, 3 and 4. So a selection of kind 0 for alice is answered by
    // "14 alice k1".
    std::vector<std::string> sends;
    // Looks at what the two lists above cannot show, such as state, window calls and event
    // payloads; null when there is nothing more to look at.
    Step check;
};

// The one local file that all download tests write to. The folder is made at the first call and
// removed when the program ends, so a file left by one test is still there for the next; tests
// that need an empty file get it from start().
std::string downloadPath()
{
    static QTemporaryDir dir;
    return (dir.path() + QStringLiteral("/download.bin")).toStdString();
}

// Has the signature of a Step, so rows can name it as their setup. The server's name for the file
// is "f" while the local one is download.bin, and chunks are matched by the server's name.
// ASSERT_TRUE leaves just this function when it fails, which is why the test body asks for fatal
// failures after the setup.
void startDownload(DispatchFixture &f)
{
    ASSERT_TRUE(zembrica->fileDownload().start(QString::fromStdString(downloadPath()), QByteArrayLiteral("f")));
}

QByteArray downloaded()
{
    QFile file(QString::fromStdString(downloadPath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Rows are grouped by subject and each gets a fixture of its own, so their order carries no
// meaning. Where a row expects a flag to become 0, its setup first sets it to 1, and the other way
// round where needed; otherwise the check would hold even if the message did nothing.
const Row kRows[] = {
    // ---- the server's gates of the own streams ----
    {"CameraAllowed", 20, [] { return std::vector<char>(); }, nullptr, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().videoLink().sendVideo, 1); }},
    {"CameraStopped", 21, [] { return std::vector<char>(); }, [](DispatchFixture &) { zembrica->mediaChannels().videoLink().sendVideo = 1; },
     {}, {}, [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().videoLink().sendVideo, 0); }},
    {"AudioAllowed", 22, [] { return std::vector<char>(); }, nullptr, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().videoLink().sendAudio, 1); }},
    {"AudioStopped", 23, [] { return std::vector<char>(); }, [](DispatchFixture &) { zembrica->mediaChannels().videoLink().sendAudio = 1; },
     {}, {}, [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().videoLink().sendAudio, 0); }},
    {"DocumentAllowed", 34, [] { return std::vector<char>(3); }, nullptr, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().fileLink().sendDocument, 1); }},
    {"DocumentStopped", 35, [] { return std::vector<char>(); },
     [](DispatchFixture &) { zembrica->mediaChannels().fileLink().sendDocument = 1; }, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().fileLink().sendDocument, 0); }},
    {"ScreenAllowed", 36, [] { return std::vector<char>(); }, nullptr, {"main:1133"}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen, 1); }},
    {"ScreenStopped", 37, [] { return std::vector<char>(); }, [](DispatchFixture &) { zembrica->mediaChannels().screenLink().sendScreen = 1; },
     {"main:1134"}, {}, [](DispatchFixture &) { EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen, 0); }},

    // ---- presence: a user who leaves is taken off every list ----
    {"PresenceLeftClearsLists", 24,
     [] {
         CPlayerData record{};
         setName(record.userName, "alice");
         return bytesOf(record);
     },
     [](DispatchFixture &f) {
         // Alice has to be present and on the lists before she leaves, or the emptiness checked
         // afterwards would prove nothing.
         CPlayerData alice{};
         setName(alice.userName, "alice");
         zembrica->roomUserLists().appendUser(alice);
         // Six lists are filled and checked here. Document and Chairman are not among them; they
         // have rows of their own further down.
         for (NameList l : {NameList::Audio, NameList::Screen, NameList::NoVideo, NameList::NoAudio,
                            NameList::NoScreen, NameList::NoDocument})
             addTo(l, "alice");
         // The arguments are the user, the window and the handle by which the binding is later
         // looked up; no real decoder is needed for the client to count alice as being played.
         f.bindFakeDecoder("alice", 2, 4242);
     },
     {"main:1103", "main:1101"}, {},
     [](DispatchFixture &f) {
         EXPECT_TRUE(zembrica->userListSnapshot().empty());
         for (NameList l : {NameList::Audio, NameList::Screen, NameList::NoVideo, NameList::NoAudio,
                            NameList::NoScreen, NameList::NoDocument})
             EXPECT_TRUE(list(l).empty());
         // Her video binding must go as well, not just her names on the lists.
         EXPECT_FALSE(zembrica->isHasVideoPlay("alice"));
         // Alice was on the Screen list, and "clear 1" is also what replacing a watched screen
         // records below; the end of a document records "clear 2".
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"clear 1"}));
     }},

    // ---- chat: the announced length is cut to what arrived ----
    {"ChatLengthBeyondPayload", 25,
     [] {
         CChatHead head{};
         setName(head.sender, "bob");
         // Announces 900 bytes while 5 follow. Taking the announced length at its word would read
         // far past the end of the payload.
         head.textLength = 900;
         std::vector<char> payload = bytesOf(head);
         for (char c : std::string("hello"))
             payload.push_back(c);
         return payload;
     },
     nullptr, {"main:1103"}, {},
     [](DispatchFixture &f) {
         ASSERT_EQ(f.notices().size(), 1u);
         // Compares the end of the notice only, since other text may stand before the sender. It
         // proves both that "hello" is complete and that nothing follows it.
         EXPECT_TRUE(f.notices()[0].endsWith(QStringLiteral("bob\nhello"))) << f.notices()[0].toStdString();
     }},

    // ---- chairman's selections (29, 30) ----
    {"AudioOn", 29, [] { return selection(0, "alice", 1); }, nullptr, {"main:1101"}, {"14 alice k1"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"alice"})); }},
    {"AudioOnForNewcomer", 30, [] { return selection(0, "alice", 1); }, nullptr, {"main:1101"}, {"14 alice k1"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"alice"})); }},
    {"AudioOff", 29, [] { return selection(0, "alice", 0); },
     [](DispatchFixture &) {
         // Two users are needed to see both effects of switching one off: alice gets frame 26 and
         // leaves the list, and bob, who remains, is asked for again with frame 14.
         addTo(NameList::Audio, "alice");
         addTo(NameList::Audio, "bob");
     },
     {"main:1101"}, {"26 alice k1", "14 bob k1"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"bob"})); }},
    {"VideoWindowOrderCarriesNameAndWindow", 29, [] { return selection(1, "alice", 1, 28); }, nullptr,
     {"main:1117", "main:1101"}, {},
     [](DispatchFixture &f) {
         // The window order goes to the main window as an event that carries the name and the
         // window, and no frame is sent at this point. Window 28 is passed on and 29, in the next
         // row, is dropped, which fixes the upper limit from both sides.
         const auto order = f.received.payload<ZEvent::WindowOrder>("main:1117");
         EXPECT_EQ(order.gbkName, QByteArray("alice"));
         EXPECT_EQ(order.windowIndex, 28);
     }},
    {"VideoWindow29Ignored", 29, [] { return selection(1, "alice", 1, 29); }, nullptr, {}, {}, nullptr},
    {"VideoOffStopsBindings", 29, [] { return selection(1, "alice", 0); },
     [](DispatchFixture &f) { f.bindFakeDecoder("alice", 1, 1001); }, {"main:1101"}, {"39 alice k0"},
     [](DispatchFixture &) { EXPECT_FALSE(zembrica->isHasVideoPlay("alice")); }},
    {"DocumentOn", 29, [] { return selection(3, "alice", 1); }, [](DispatchFixture &) { zembrica->mediaChannels().fileLink().showEnabled = 0; },
     {"main:1101", "main:1118", "main:1118"}, {"14 alice k2", "14 alice k2"},
     [](DispatchFixture &f) {
         // The row expects frame 14 and event 1118 twice each. The lists are compared whole, so a
         // change that sends one of them once will fail here even if the final state is the same.
         EXPECT_EQ(list(NameList::Document), names({"alice"}));
         EXPECT_EQ(zembrica->mediaChannels().fileLink().showEnabled, 1);
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"wps 0"}));
         // The payload is fetched by the same "receiver:number" text that the events list uses.
         EXPECT_EQ(f.received.payload<ZEvent::Person>("main:1118").gbkName, QByteArray("alice"));
     }},
    {"DocumentOff", 29, [] { return selection(3, "alice", 0); },
     [](DispatchFixture &) {
         // The name must be on the list and the document selected as well, so that switching it
         // off has a watched document to clear.
         addTo(NameList::Document, "alice");
         zembrica->selectPlayer("alice", Wire::KindDocument); // now watched
     },
     {"main:1119", "main:1119", "main:1101"}, {"26 alice k2"},
     [](DispatchFixture &f) {
         EXPECT_TRUE(list(NameList::Document).empty());
         // The flag follows the document: DocumentOn ends with 1, and this row ends with 0 and a
         // cleared view.
         EXPECT_EQ(zembrica->mediaChannels().fileLink().showEnabled, 0);
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"clear 2"}));
     }},
    {"ScreenOnReplacesPrevious", 29, [] { return selection(4, "bob", 1); },
     [](DispatchFixture &) {
         // With the own chairman flag set, replacing alice's screen also yields a type 29 frame
         // that switches her off ("k4 on0"), besides the 26 that drops her stream.
         zembrica->roomState().chairman = 1;
         addTo(NameList::Screen, "alice");
     },
     {"main:1116", "main:1101", "main:1115", "main:1115"},
     {"26 alice k3", "29 alice k4 on0 w255", "14 bob k3", "14 bob k3"},
     [](DispatchFixture &f) {
         // The screen list holds one name at a time: bob takes alice's place and does not join
         // her.
         EXPECT_EQ(list(NameList::Screen), names({"bob"}));
         EXPECT_EQ(zembrica->mediaChannels().screenLink().showEnabled, 1);
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"clear 1"}));
     }},
    {"ScreenOff", 29, [] { return selection(4, "bob", 0); }, [](DispatchFixture &) { addTo(NameList::Screen, "bob"); },
     {"main:1116", "main:1101"}, {"26 bob k3"},
     [](DispatchFixture &) {
         // Nobody else was on the list, so after the 26 no frame 14 follows, unlike in the row for
         // audio.
         EXPECT_TRUE(list(NameList::Screen).empty());
         EXPECT_EQ(zembrica->mediaChannels().screenLink().showEnabled, 0);
     }},
    {"ChairmanAnnounced", 29, [] { return selection(5, "boss", 1); }, nullptr, {"main:1101"}, {},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Chairman), names({"boss"})); }},
    {"SecondChairmanMakesUsAudience", 29, [] { return selection(5, "boss", 0); },
     [](DispatchFixture &) {
         // Both parts of being chairman are set, the own flag and the own name on the Chairman
         // list, because the message has to undo both.
         zembrica->roomState().chairman = 1;
         zembrica->AddChairManPlay(zembrica->ownName().data());
     },
     {"main:1103", "main:1101"}, {"29 me k6 on0 w255"},
     [](DispatchFixture &f) {
         // The own flag falls, the own name gives way to "boss", and frame 29 of kind 6 with on0
         // tells the others. ChairmanAnswerOff, the next row, is the receiving side of that frame:
         // it takes the named user off the Chairman list.
         EXPECT_EQ(zembrica->roomState().chairman, 0);
         EXPECT_EQ(list(NameList::Chairman), names({"boss"}));
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"SetUserStatus"}));
         ASSERT_EQ(f.notices().size(), 1u);
         // Checks that the user is told about the loss of rights; the notice may hold other text
         // around this sentence.
         EXPECT_TRUE(f.notices()[0].contains(QStringLiteral("一个会议室只能一个主席，您的权限已经改成观众")));
     }},
    {"ChairmanAnswerOff", 29, [] { return selection(6, "boss", 0); },
     [](DispatchFixture &) { addTo(NameList::Chairman, "boss"); }, {"main:1101"}, {},
     [](DispatchFixture &) { EXPECT_TRUE(list(NameList::Chairman).empty()); }},
    {"SelectionReselectsAllLists", 29, [] { return selection(2, "x", 1); },
     [](DispatchFixture &) {
         // Kind 2 names no list that changes, yet the names already selected are asked for again,
         // audio before screen, and the screen twice.
         addTo(NameList::Audio, "a");
         addTo(NameList::Screen, "s");
     },
     {"main:1101", "main:1115", "main:1115"}, {"14 a k1", "14 s k3", "14 s k3"}, nullptr},
    {"SelectionShortPayload", 29, [] { return std::vector<char>{1, 0}; }, nullptr, {"main:1101"}, {}, nullptr},

    // ---- type 40: the chairman closes a window ----
    {"CloseWindowUnbinds", 40, [] { return selection(1, "alice", 0, 3); },
     [](DispatchFixture &f) { f.bindFakeDecoder("alice", 3, 3003); }, {"main:1101"}, {"39 alice k0"},
     [](DispatchFixture &) { EXPECT_FALSE(zembrica->isHasVideoPlay("alice")); }},
    {"CloseWindowKeepsOtherBinding", 40, [] { return selection(1, "alice", 0, 3); },
     [](DispatchFixture &f) {
         // Alice is shown in windows 3 and 4. Closing 3 leaves the binding in 4, so no frame 39
         // may be sent: it would stop the stream that window 4 still needs. With a single binding,
         // as in the row before, the 39 is expected.
         f.bindFakeDecoder("alice", 3, 3003);
         f.bindFakeDecoder("alice", 4, 3004);
     },
     {}, {}, [](DispatchFixture &) { EXPECT_TRUE(zembrica->isHasVideoPlay("alice")); }},
    {"CloseWindow25Ignored", 40, [] { return selection(1, "alice", 0, 25); },
     [](DispatchFixture &f) { f.bindFakeDecoder("alice", 25, 3025); }, {}, {},
     [](DispatchFixture &) { EXPECT_TRUE(zembrica->isHasVideoPlay("alice")); }},
    {"CloseWindowOnIgnored", 40, [] { return selection(1, "alice", 1, 3); },
     [](DispatchFixture &f) { f.bindFakeDecoder("alice", 3, 3003); }, {}, {},
     [](DispatchFixture &) { EXPECT_TRUE(zembrica->isHasVideoPlay("alice")); }},

    // ---- interface state, speak requests, captions ----
    {"InterfaceStateOversize", 41,
     [] {
         CInterfaceState state{};
         state.tileCount = 16;
         state.page = 2;
         std::vector<char> payload = bytesOf(state);
         // Grows the payload to 200 bytes with a filler that is not zero, so any of it that leaked
         // into the fields would show.
         payload.resize(200, '\x7f');
         return payload;
     },
     nullptr, {"main:1109"}, {},
     [](DispatchFixture &f) {
         const auto state = f.received.payload<CInterfaceState>("main:1109");
         // The values are read from the front of the payload and the surplus is ignored.
         EXPECT_EQ(state.tileCount, 16);
         EXPECT_EQ(state.page, 2);
     }},
    {"SpeakRequestToChairman", 44, [] { return shortRequest(0, "alice"); },
     [](DispatchFixture &) { zembrica->roomState().chairman = 1; }, {"main:1111"}, {},
     [](DispatchFixture &f) { EXPECT_EQ(f.received.payload<ZEvent::Person>("main:1111").gbkName, QByteArray("alice")); }},
    {"SpeakRequestIgnoredByAudience", 44, [] { return shortRequest(0, "alice"); }, nullptr, {}, {}, nullptr},
    {"SpeakRefused", 45, [] { return shortRequest(0, "me"); }, nullptr, {"main:1103"}, {},
     [](DispatchFixture &f) { EXPECT_FALSE(zembrica->meeting().isSpeaking); }},
    {"SpeakGrantedWithCamera", 45, [] { return shortRequest(1, "me"); },
     [](DispatchFixture &f) {
         // The frames depend on all three values. With 4 and 6 the last type 29 frame carries
         // window 2, so the own window index is not sent unchanged.
         zembrica->meeting().askCamera = true;
         zembrica->meeting().curVideoNum = 4;
         zembrica->roomState().ownWindowIndex = 6;
     },
     {"main:1101", "main:1103"}, {"14 me k1", "29 me k1 on1 w255", "29 me k0 on1 w2", "14 me k0"},
     [](DispatchFixture &f) {
         EXPECT_TRUE(zembrica->meeting().isSpeaking);
         // "me" is the client's own name in these tests; once granted, it is on the Audio list
         // like any other speaker's.
         EXPECT_EQ(list(NameList::Audio), names({"me"}));
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"speak 取消发言"}));
     }},
    {"SpeakGrantedWhileSpeaking", 45, [] { return shortRequest(1, "me"); },
     [](DispatchFixture &f) { zembrica->meeting().isSpeaking = true; }, {}, {},
     [](DispatchFixture &f) { EXPECT_EQ(f.window.calls, (std::vector<std::string>{"speak 取消发言"})); }},
    {"CaptionLineWindow", 46, [] { return control(0, 3, 1, ""); },
     [](DispatchFixture &f) { f.bindFakeDecoder("alice", 3, 3003); }, {}, {},
     [](DispatchFixture &) {
         // The message names window 3 and the check asks by handle 3003, so this also proves that
         // the window was translated through the binding. An empty optional would equal neither
         // true nor false.
         EXPECT_EQ(zembrica->videoBindings().captionLine(3003), std::optional<bool>(true));
     }},
    {"CaptionLineWindow200Ignored", 46, [] { return control(0, 200, 1, ""); }, nullptr, {}, {}, nullptr},

    // ---- file store ----
    {"FileListClear", 50, [] { return fileShare("", 0, 0); },
     [](DispatchFixture &) { zembrica->fileStoreList().add(CFileProperty{}); }, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->fileStoreList().size(), 0u); }},
    {"FileListEntry", 50, [] { return fileShare("plan.doc", 12345, 1); }, nullptr, {}, {},
     [](DispatchFixture &) {
         // Status 1 adds an entry without posting an event; the dialog hears of the list when
         // status 2 ends it, as FileListEnd shows.
         const ZEvent::FileList list = zembrica->fileStoreList().snapshot();
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].fileName, QStringLiteral("plan.doc"));
         // Sizes are shown in units of 1000 bytes with three decimals: 12345 becomes 12.345KB.
         EXPECT_EQ(list[0].fileSize, QStringLiteral("12.345KB"));
         EXPECT_EQ(list[0].text1, QStringLiteral("t1"));
         EXPECT_EQ(list[0].text2, QStringLiteral("t2"));
     }},
    {"FileListEnd", 50, [] { return fileShare("", 0, 2); },
     [](DispatchFixture &) { zembrica->fileStoreList().add(CFileProperty{QStringLiteral("plan.doc"), {}, {}, {}, {}}); },
     {"fileShareDialog:1123"}, {},
     [](DispatchFixture &f) {
         // The entries travel inside the event, so the dialog need not read the store's list
         // itself.
         const auto list = f.received.payload<ZEvent::FileList>("fileShareDialog:1123");
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].fileName, QStringLiteral("plan.doc"));
     }},
    {"FileListShortIsIgnored", 50, [] { return truncated(fileShare("x", 0, 0), 100); },
     [](DispatchFixture &) { zembrica->fileStoreList().add(CFileProperty{}); }, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->fileStoreList().size(), 1u); }},
    {"DownloadChunk", 52, [] { return fileShare("f", 10, 1, "abcd"); }, startDownload, {"fileShareDialog:1124"}, {},
     [](DispatchFixture &f) {
         EXPECT_EQ(downloaded(), QByteArray("abcd"));
         // 4 of the 10 announced bytes have arrived, hence 40.00%.
         EXPECT_EQ(zembrica->fileDownload().progressText(), QStringLiteral("40.00%"));
         EXPECT_EQ(f.received.payload<ZEvent::ProgressText>("fileShareDialog:1124").text, QStringLiteral("40.00%"));
         // Below the announced size the download stays open and no "main:1103" is posted.
         EXPECT_TRUE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadBeyondSizeNotAppended", 52, [] { return fileShare("f", 10, 1, "0123456789EXTRA"); }, startDownload,
     {"fileShareDialog:1124", "main:1103"}, {},
     [](DispatchFixture &f) {
         // 15 bytes arrive for a file of 10. The first ten are kept, "EXTRA" is dropped, and
         // reaching the announced size ends the download.
         EXPECT_EQ(downloaded(), QByteArray("0123456789"));
         EXPECT_EQ(zembrica->fileDownload().progressText(), QStringLiteral("100.00%"));
         EXPECT_FALSE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadEmptyFileCompletes", 52, [] { return fileShare("f", 0, 1, "abcd"); }, startDownload,
     {"fileShareDialog:1124", "main:1103"}, {},
     [](DispatchFixture &) {
         // With a size of 0 the file is complete at once: the four bytes are not written, and
         // progress reads 100.00% although there is nothing to divide by.
         EXPECT_EQ(downloaded(), QByteArray());
         EXPECT_EQ(zembrica->fileDownload().progressText(), QStringLiteral("100.00%"));
         EXPECT_FALSE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadNegativeSizeRefused", 52, [] { return fileShare("f", -1, 1, "abcd"); }, startDownload, {}, {},
     [](DispatchFixture &) {
         // A negative size ends the download and removes the file, with no progress event and no
         // notice.
         EXPECT_FALSE(QFile::exists(QString::fromStdString(downloadPath())));
         EXPECT_FALSE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadOfAnotherFileNotAppended", 52, [] { return fileShare("g", 10, 1, "abcd"); }, startDownload, {}, {},
     [](DispatchFixture &) {
         // The name "g" does not match the running "f", so nothing is written and the download
         // goes on waiting. A chunk with an empty name is taken, as DownloadUnnamedChunkTaken
         // shows.
         EXPECT_EQ(downloaded(), QByteArray());
         EXPECT_TRUE(zembrica->fileDownload().isDownloading());
     }},
    {"FailureOfAnotherFileKeepsTheDownload", 52, [] { return fileShare("g", 10, 3); }, startDownload, {}, {},
     [](DispatchFixture &) {
         // Names are compared for failures too; without that, the failure of one file would delete
         // another one's data.
         EXPECT_TRUE(QFile::exists(QString::fromStdString(downloadPath())));
         EXPECT_TRUE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadUnnamedChunkTaken", 52, [] { return fileShare("", 10, 1, "abcd"); }, startDownload,
     {"fileShareDialog:1124"}, {}, [](DispatchFixture &) { EXPECT_EQ(downloaded(), QByteArray("abcd")); }},
    {"DownloadFailedRemovesPartial", 52, [] { return fileShare("f", 10, 3); }, startDownload, {}, {},
     [](DispatchFixture &f) {
         // When the names match, status 3 removes the partial file as well as ending the download.
         EXPECT_FALSE(QFile::exists(QString::fromStdString(downloadPath())));
         EXPECT_FALSE(zembrica->fileDownload().isDownloading());
     }},
    {"DownloadIgnoredWhenNotDownloading", 52, [] { return fileShare("f", 10, 3); },
     [](DispatchFixture &f) {
         startDownload(f);
         // stop() ends the download but leaves the file, unlike a failure or cancel(). A failure
         // that arrives afterwards must not delete it.
         zembrica->fileDownload().stop();
     },
     {}, {}, [](DispatchFixture &) { EXPECT_TRUE(QFile::exists(QString::fromStdString(downloadPath()))); }},
    // A closed dialog's download goes on; only its progress has nobody to show it.
    {"DownloadGoesOnWithoutDialog", 52, [] { return fileShare("f", 10, 1, "abcd"); },
     [](DispatchFixture &f) {
         startDownload(f);
         // The slot is cleared by passing the dialog that was registered there. The chunk is still
         // written, and no event 1124 appears.
         zembrica->dialogReceivers().fileShareDialog.clear(&f.fileShareDialog);
     },
     {}, {}, [](DispatchFixture &) { EXPECT_EQ(downloaded(), QByteArray("abcd")); }},
    {"AbortRemovesPartial", 54, [] { return fileShare("f", 0, 0); }, startDownload, {}, {},
     [](DispatchFixture &) { EXPECT_FALSE(QFile::exists(QString::fromStdString(downloadPath()))); }},
    {"AbortKeepsFinishedDownload", 54, [] { return fileShare("f", 0, 0); },
     [](DispatchFixture &f) {
         startDownload(f);
         // Completes the download inside the setup: 2 bytes announced, 2 received. The abort that
         // follows must see a finished file and leave it alone. The events of this first dispatch
         // are discarded before the row's own message.
         f.dispatch(52, fileShare("f", 2, 1, "ok"));
     },
     {}, {}, [](DispatchFixture &) { EXPECT_EQ(downloaded(), QByteArray("ok")); }},
    {"FileNotice", 69, [] { return fileNotice("report.pdf"); }, nullptr, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(offeredNames(), QStringList{QStringLiteral("report.pdf")}); }},
    {"FileOffer", 71, [] { return fileNotice("report.pdf"); }, nullptr, {"main:1135"}, {},
     [](DispatchFixture &) { EXPECT_EQ(offeredNames(), QStringList{QStringLiteral("report.pdf")}); }},
    {"FileOfferShortIsIgnored", 71, [] { return std::vector<char>{'\xff', 'a', 'b'}; }, nullptr, {}, {},
     [](DispatchFixture &) { EXPECT_TRUE(offeredNames().isEmpty()); }},

    // ---- password results ----
    {"LoginPasswordChanged", 55, [] { return result(1); }, nullptr, {"passwordDialog:1125"}, {}, nullptr},
    {"LoginPasswordRefused", 55, [] { return result(0); }, nullptr, {"passwordDialog:1126"}, {}, nullptr},
    {"LoginPasswordShort", 55, [] { return std::vector<char>{1, 1, 1, 1, 1}; }, nullptr, {"passwordDialog:1125"}, {},
     nullptr},
    {"SuperPasswordChanged", 87, [] { return result(1); }, nullptr, {"adminPasswordPage:1125"}, {}, nullptr},
    {"SuperPasswordRefused", 87, [] { return result(0); }, nullptr, {"adminPasswordPage:1126"}, {}, nullptr},
    {"ManagementAccepted", 89, [] { return bytes("1"); }, nullptr, {"enterPWDialog:1143", "main:1144"}, {}, nullptr},
    {"ManagementRefused", 89, [] { return bytes("0"); }, nullptr, {"enterPWDialog:1142"}, {}, nullptr},
    {"ManagementEmpty", 89, [] { return std::vector<char>(); }, nullptr, {"enterPWDialog:1142"}, {}, nullptr},

    // ---- XML records ----
    {"Departments", 56,
     [] { return bytes("<ConferenceManager><DeptManagerMessage deptID=\"3\" deptName=\"d\"/></ConferenceManager>"); },
     [](DispatchFixture &) { zembrica->records().setDepartments(std::vector<CDeptManager>(4)); }, {"adminDeptPage:1138"}, {},
     [](DispatchFixture &f) {
         // The setup stored four departments, so a size of 1 shows that the answer replaces the
         // old list and does not add to it.
         ASSERT_EQ(zembrica->records().departments().size(), 1u);
         EXPECT_EQ(zembrica->records().departments()[0].deptID, "3");
         // The event has its own records, checked apart from the stored ones because the page and
         // the store could differ.
         const auto carried = f.received.payload<ZEvent::Departments>("adminDeptPage:1138");
         ASSERT_EQ(carried.size(), 1u);
         EXPECT_EQ(carried[0].deptID, "3");
     }},
    {"AdminUsers", 70,
     [] { return bytes("<ConferenceManager><UserManagerMessage userName=\"u\"/></ConferenceManager>"); }, nullptr,
     {"fileUserDialog:1136", "adminUserPage:1139"}, {},
     [](DispatchFixture &f) {
         // One answer is stored once and posted to two receivers, and both payloads are checked
         // below.
         ASSERT_EQ(zembrica->records().adminUsers().size(), 1u);
         EXPECT_EQ(zembrica->records().adminUsers()[0].userName, "u");
         EXPECT_EQ(f.received.payload<ZEvent::AdminUsers>("fileUserDialog:1136").size(), 1u);
         EXPECT_EQ(f.received.payload<ZEvent::AdminUsers>("adminUserPage:1139").size(), 1u);
     }},
    {"AdminRooms", 83,
     [] { return bytes("<ConferenceManager><ConfManagerMessage roomID=\"9\"/></ConferenceManager>"); }, nullptr,
     {"adminRoomPage:1140"}, {},
     [](DispatchFixture &f) {
         ASSERT_EQ(zembrica->records().adminRooms().size(), 1u);
         EXPECT_EQ(zembrica->records().adminRooms()[0].roomID, "9");
         EXPECT_EQ(f.received.payload<ZEvent::AdminRooms>("adminRoomPage:1140").size(), 1u);
     }},
    {"RoomAccess", 88,
     [] { return bytes("<ConferenceManager><UserEnterRoomMessage roomID=\"9\" userName=\"u\"/></ConferenceManager>"); },
     nullptr, {"adminRoomAccessPage:1141"}, {},
     [](DispatchFixture &f) {
         ASSERT_EQ(zembrica->records().roomAccess().size(), 1u);
         EXPECT_EQ(f.received.payload<ZEvent::RoomAccess>("adminRoomAccessPage:1141").size(), 1u);
     }},
    {"RoomAccessNotXml", 88, [] { return bytes("\x01\x02garbage"); },
     [](DispatchFixture &) { zembrica->records().setRoomAccess(std::vector<UserEnterRoomSettting>(2)); }, {"adminRoomAccessPage:1141"}, {},
     [](DispatchFixture &) { EXPECT_TRUE(zembrica->records().roomAccess().empty()); }},
    {"ConferenceContent", 57,
     [] { return bytes("<ConfContent><ConfContentNode roomName=\"r\" content=\"c\" attendNum=\"5\"/></ConfContent>"); },
     nullptr, {"confSettingDialog:1127"}, {},
     [](DispatchFixture &f) {
         // The fields are delivered in the event. The row after this one shows that nothing is
         // posted when the dialog is not there.
         const auto content = f.received.payload<ZEvent::ConfContentFields>("confSettingDialog:1127");
         EXPECT_EQ(content.roomName, "r");
         EXPECT_EQ(content.content, "c");
         EXPECT_EQ(content.attendNum, "5");
     }},
    {"ConferenceContentWithoutDialog", 57,
     [] { return bytes("<ConfContent><ConfContentNode roomName=\"r\"/></ConfContent>"); },
     [](DispatchFixture &f) { zembrica->dialogReceivers().confSettingDialog.clear(&f.confSettingDialog); }, {}, {}, nullptr},
    {"SignHistory", 74,
     [] { return bytes("<SignData><SignMessage roomID=\"7\" number=\"2\" userNames=\"a b\"/></SignData>"); }, nullptr,
     {"signHistoryDialog:1137"}, {},
     [](DispatchFixture &f) {
         const auto records = f.received.payload<ZEvent::SignHistory>("signHistoryDialog:1137");
         ASSERT_EQ(records.size(), 1u);
         // The attribute arrives as the text "2" and is handed on as a number.
         EXPECT_EQ(records[0].number(), 2);
         EXPECT_EQ(records[0].userNames(), "a b");
     }},
    {"Notes", 90, [] { return bytes("<Note><NoteNode roomID=\"7\" userName=\"me\" content=\"memo\"/></Note>"); }, nullptr,
     {"noteDialog:1145"}, {},
     [](DispatchFixture &f) {
         // The text is kept as well as posted. In NotesWithoutDialog it is not kept either: with
         // no dialog the stored text stays empty.
         EXPECT_EQ(zembrica->records().noteText(), "memo");
         EXPECT_EQ(f.received.payload<ZEvent::NoteText>("noteDialog:1145").content, "memo");
     }},
    {"NotesWithoutDialog", 90, [] { return bytes("<Note><NoteNode content=\"memo\"/></Note>"); },
     [](DispatchFixture &f) { zembrica->dialogReceivers().noteDialog.clear(&f.noteDialog); }, {}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->records().noteText(), ""); }},
    {"VoteList", 92, [] { return bytes("<Vote><VoteMessage id=\"1\"><voteNode id=\"1\"/></VoteMessage></Vote>"); },
     nullptr, {"voteListDialog:1146"}, {},
     [](DispatchFixture &f) {
         const auto votes = f.received.payload<ZEvent::Votes>("voteListDialog:1146");
         ASSERT_EQ(votes.size(), 1u);
         // The choice nested inside the vote must be read too, not just the vote itself.
         EXPECT_EQ(votes[0].voteData.size(), 1u);
     }},
    {"VoteInformation", 102, [] { return bytes("<Vote><VoteMessage id=\"4\"/><VoteMessage id=\"5\"/></Vote>"); }, nullptr,
     {"votingDialog:1147"}, {},
     [](DispatchFixture &f) { EXPECT_EQ(f.received.payload<ZEvent::Votes>("votingDialog:1147").size(), 2u); }},
    {"VoteResult", 101,
     [] {
         // Three levels, vote, choice and user, so that the names end up under the right choice.
         return bytes("<Vote><VoteMessage id=\"4\"><voteNode id=\"1\"><userNode username=\"a\"/></voteNode>"
                      "</VoteMessage></Vote>");
     },
     nullptr, {"voteResultDialog:1151"}, {},
     [](DispatchFixture &f) {
         const auto results = f.received.payload<ZEvent::VoteResults>("voteResultDialog:1151");
         ASSERT_EQ(results.size(), 1u);
         // A fatal check, because the next line indexes into the vector and would read past its
         // end if it were empty.
         ASSERT_EQ(results[0].voteData.size(), 1u);
         EXPECT_EQ(results[0].voteData[0].userNames, std::vector<std::string>{"a"});
     }},
    {"VoteNotice97", 97, [] { return std::vector<char>(); }, nullptr, {"votingDialog:1148"}, {}, nullptr},
    {"VoteNotice98", 98, [] { return std::vector<char>(); }, nullptr, {"votingDialog:1150"}, {}, nullptr},
    {"VoteNotice100", 100, [] { return std::vector<char>(); }, nullptr, {"votingDialog:1149"}, {}, nullptr},

    // ---- rotation, announcements, movies ----
    {"RotationOn", 60, [] { return control(1, 0, 0, "alice"); }, nullptr, {}, {"14 alice k1"}, nullptr},
    {"RotationOff", 60, [] { return control(0, 0, 0, "alice"); }, nullptr, {}, {"39 alice k0", "26 alice k1"}, nullptr},
    {"AnnounceNoVideo", 61, [] { return control(0, 0, 0, "", "alice"); }, nullptr, {"main:1101"}, {},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::NoVideo), names({"alice"})); }},
    {"AnnounceNoDocumentTwice", 61, [] { return control(0, 3, 0, "", "alice"); },
     [](DispatchFixture &) { addTo(NameList::NoDocument, "alice"); }, {"main:1101"}, {},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::NoDocument), names({"alice"})); }},
    {"AnnounceHasAudio", 61, [] { return control(0, 1, 1, "", "alice"); },
     [](DispatchFixture &) { addTo(NameList::NoAudio, "alice"); }, {"main:1101"}, {},
     [](DispatchFixture &) { EXPECT_TRUE(list(NameList::NoAudio).empty()); }},
    {"AnnounceUnknownKind", 61, [] { return control(0, 9, 0, "", "alice"); }, nullptr, {"main:1101"}, {}, nullptr},
    {"CloseAllVideo", 62, [] { return control(0, 0, 0, "boss"); }, nullptr, {"main:1128"}, {}, nullptr},
    {"MovieRequest", 63, [] { return shortRequest(0, "boss"); }, nullptr, {"main:1129"}, {},
     [](DispatchFixture &f) { EXPECT_EQ(f.received.payload<ZEvent::Person>("main:1129").gbkName, QByteArray("boss")); }},
    // A newcomer is offered the movie by his own name: the offer is the
    // room chairman's, whom he answers and takes the stream from.
    {"MovieRequestNamingTheNewcomer", 63, [] { return shortRequest(0, "me"); },
     [](DispatchFixture &) { zembrica->AddChairManPlay("boss"); }, {"main:1129"}, {},
     [](DispatchFixture &f) {
         EXPECT_EQ(f.received.payload<ZEvent::Person>("main:1129").gbkName, QByteArray("boss"));
         // The chairman's name is also kept as the requester, so replacing the newcomer's own name
         // must happen before it is stored, not just in the event.
         EXPECT_EQ(zembrica->movieRequester(), QByteArray("boss"));
     }},
    {"MovieAnswer", 64, [] { return shortRequest(1, "alice"); }, nullptr, {}, {},
     [](DispatchFixture &f) { EXPECT_EQ(f.window.calls, (std::vector<std::string>{"movie alice"})); }},
    {"MovieSettings", 65,
     [] {
         // A settings block of 296 zero bytes with the sample rate at offset 48.
         // MovieSettingsShort sends 40 bytes, which end before that offset, and expects the rate
         // to stay 48000.
         std::vector<char> payload(296, 0);
         const std::int32_t rate = 44100;
         // memcpy avoids writing an int through a char buffer that need not be aligned for it.
         std::memcpy(payload.data() + 48, &rate, 4);
         return payload;
     },
     [](DispatchFixture &) { zembrica->movie().receiver().acceptFrom("boss"); }, {"main:1130"}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->movie().sampleRate(), 44100); }},
    {"MovieSettingsNotAskedFor", 65,
     [] {
         // The same settings as in MovieSettings, but without acceptFrom() before them. They are
         // ignored: the rate stays at 48000 and event 1130 is not posted.
         std::vector<char> payload(296, 0);
         const std::int32_t rate = 44100;
         std::memcpy(payload.data() + 48, &rate, 4);
         return payload;
     },
     nullptr, {}, {}, [](DispatchFixture &) { EXPECT_EQ(zembrica->movie().sampleRate(), 48000); }},
    {"MovieSettingsShort", 65, [] { return std::vector<char>(40, 0); },
     [](DispatchFixture &) { zembrica->movie().receiver().acceptFrom("boss"); }, {"main:1130"}, {},
     [](DispatchFixture &) { EXPECT_EQ(zembrica->movie().sampleRate(), 48000); }},
    {"MovieVideoDropped", 66, [] { return std::vector<char>(100, 1); }, nullptr, {}, {}, nullptr},
    {"MovieAudioDropped", 67, [] { return std::vector<char>(100, 1); }, nullptr, {}, {}, nullptr},
    {"KeepAlive", 72, [] { return std::vector<char>(1); }, nullptr, {}, {"72"},
     [](DispatchFixture &f) { EXPECT_EQ(f.sent.at(0).size(), 10u); }},
    {"UnknownType", 99, [] { return std::vector<char>(10, 1); }, nullptr, {}, {}, nullptr},
};

// Carries nothing but the parameter. The fixture is a local object in the test body, so it is
// built anew for each row.
class DispatchRow : public ::testing::TestWithParam<Row>
{
};

// Runs a row in a fixed order: setup, delivery of what the setup posted, clearing of the records,
// one dispatch, then the comparisons. Whatever is compared therefore comes from that single
// message.
TEST_P(DispatchRow, StateRepliesAndEvents)
{
    const Row &row = GetParam();
    DispatchFixture f;
    // Calling an empty std::function throws, so rows with a null setup must be skipped here.
    if (row.setup)
        row.setup(f);
    // A failed ASSERT inside the setup returns from the setup alone. Without this line the row
    // would go on in a half-prepared state and report misleading differences.
    ASSERT_FALSE(HasFatalFailure());
    // Posted events wait in a queue. They have to be delivered before the records are cleared, or
    // events of the setup would turn up later among those of the message.
    f.drain();
    f.received.clear();
    f.sent.clear();
    f.window.calls.clear();
    // The payload is made here, after the setup, so it could depend on state that the setup has
    // changed.
    f.dispatch(row.type, row.payload());
    // The comparisons do not stop the test, so one run shows differences in events, frames and
    // state together.
    EXPECT_EQ(f.events, row.events);
    EXPECT_EQ(f.sentText(), row.sends);
    if (row.check)
        row.check(f);
}

// Names each test after its type and label, as in "T20_CameraAllowed", so a single row can be
// picked with a filter. Several rows share a type, so the label is what keeps the names apart.
INSTANTIATE_TEST_SUITE_P(Types, DispatchRow, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string("T") + std::to_string(info.param.type) + "_" + info.param.label;
                         });

// ---- pictures (type 31) ----

std::vector<char> pictureChunk(bool last, const QByteArray &data)
{
    // A chunk is a head of 76 bytes followed by picture data. Byte 0 tells whether it is the last
    // chunk, and the rest of the head stays zero.
    std::vector<char> payload(76, 0);
    payload[0] = last ? 1 : 0;
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

// Sends a picture in two chunks and follows it to the event: the first is only stored, the second
// completes the picture, which is then decoded, scaled and posted.
TEST(DispatchPicture, ChunksMakeOneScaledPictureOnTheGuiThread)
{
    DispatchFixture f;
    zembrica->meeting().documentPictureWidth = 45; // the label is 50 wide
    zembrica->meeting().documentPictureHeight = 95;
    // Twice as wide as high, so the width is what limits the scaled size here.
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    // left() and mid() split at the same point, so the parts join without gap or overlap even when
    // the length is odd. Neither half is a complete PNG.
    const int half = png.size() / 2;
    f.dispatch(31, pictureChunk(false, png.left(half)));
    // Nothing may be posted before the last chunk.
    EXPECT_EQ(f.events, Log{});
    f.dispatch(31, pictureChunk(true, png.mid(half)));
    EXPECT_EQ(f.events, (Log{"main:1120"}));
    EXPECT_EQ(f.window.calls, (std::vector<std::string>{"tab 2"}));
    // Label less 9 pixels each way, aspect ratio kept.
    EXPECT_EQ(f.received.payload<ZEvent::DocumentPage>("main:1120").picture.size(), QSize(41, 20));
    // The event also carries the picture in full size, next to the scaled one. The scaled size of
    // 41 by 20 comes from 50 - 9 = 41 wide and 41 * 50 / 100 = 20.5, cut to 20, high.
    EXPECT_EQ(f.received.payload<ZEvent::DocumentPage>("main:1120").source.size(), QSize(100, 50));
    // The assembly has to be empty after use, or the next picture would be appended to this one.
    EXPECT_TRUE(zembrica->pictureAssembly().empty());
}

// A picture that outgrows the buffer is given up as a whole, and the reception recovers with the
// next one.
TEST(DispatchPicture, PictureBeyondTheBufferIsDroppedWhole)
{
    DispatchFixture f;
    const QByteArray big(300000, 'x');
    // A single chunk of 300000 bytes comes first; the second one takes the sum beyond the limit.
    f.dispatch(31, pictureChunk(false, big));
    f.dispatch(31, pictureChunk(false, big)); // 600000 bytes: over the bound
    EXPECT_LE(zembrica->pictureAssembly().size(), static_cast<std::size_t>(Wire::kMaxFrameSize));
    // The last chunk of the dropped picture must neither be shown by itself nor be taken for the
    // start of a new picture. It is what ends the dropping.
    f.dispatch(31, pictureChunk(true, QByteArray(10, 'y')));
    EXPECT_TRUE(zembrica->pictureAssembly().empty());
    EXPECT_EQ(f.events, Log{});

    // The next picture starts clean.
    QImage image(8, 8, QImage::Format_RGB32);
    // A PNG must begin with its signature, so this picture decodes only if no bytes of the dropped
    // one are left in front of it.
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    f.dispatch(31, pictureChunk(true, png));
    EXPECT_EQ(f.received.payload<ZEvent::DocumentPage>("main:1120").picture.size(), QSize(8, 8));
}

// Three ways to have no picture: no payload at all, one byte that says "last" but lacks the rest
// of the head, and a full head followed by data that is not an image. The assembly must be empty
// after them.
TEST(DispatchPicture, EmptyAndBrokenChunksShowNothing)
{
    DispatchFixture f;
    f.dispatch(31, {});
    f.dispatch(31, {1});
    f.dispatch(31, pictureChunk(true, QByteArray("not a picture")));
    EXPECT_EQ(f.events, Log{});
    EXPECT_TRUE(zembrica->pictureAssembly().empty());
}

// ---- file store: a new download starts from an empty file ----

TEST(DispatchDownload, StartingADownloadEmptiesItsTarget)
{
    DispatchFixture f;
    const QString path = QString::fromStdString(downloadPath());
    {
        // The inner scope closes the file, which writes out its buffered text before start() opens
        // the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the four bytes that follow; if the file were not emptied, the end of this
        // text would remain behind "abcd".
        old.write("an earlier, longer download");
    }
    ASSERT_TRUE(zembrica->fileDownload().start(path, QByteArrayLiteral("f")));
    f.dispatch(52, fileShare("f", 4, 1, "ab"));
    // 2 + 2 bytes reach the announced 4, so the download ends by itself. Each chunk posts
    // progress, and the second one also posts the notice "main:1103".
    f.dispatch(52, fileShare("f", 4, 1, "cd"));
    EXPECT_EQ(downloaded(), QByteArray("abcd"));
    EXPECT_FALSE(zembrica->fileDownload().isDownloading());
    EXPECT_EQ(f.events, (Log{"fileShareDialog:1124", "fileShareDialog:1124", "main:1103"}));
    // A file in a folder that does not exist cannot be opened. start() must report that and must
    // not leave the client marked as downloading, or later chunks would have no file to go to.
    EXPECT_FALSE(zembrica->fileDownload().start(QStringLiteral("/nonexistent-folder/x.bin"), QByteArrayLiteral("f")));
    EXPECT_FALSE(zembrica->fileDownload().isDownloading());
}

// ---- file store: data of a cancelled download never reach the next one ----

TEST(DispatchDownload, CancelledDownloadsDataNeverReachTheNextOne)
{
    // The server's data may name their file or leave the name empty; after
    // a cancel the client asks for the list, and the list's answer follows
    // whatever the server sent of the cancelled download.
    struct Case {
        const char *label;
        const char *next;         // the file downloaded after the cancel
        bool named;               // the server names the file in its data
        bool refreshBeforeCancel; // a list request was on the way already
        bool nextTakenAtOnce;     // the next file's data need not wait for the list
    };
    // A chunk can be told from an old one by its name only when the server sends names and the
    // next file is a different one. That is so just for OtherFileNamed; the other cases have to
    // wait for the list's answer.
    const Case cases[] = {
        {"SameFileNamed", "f", true, false, false},
        {"SameFileUnnamed", "f", false, false, false},
        {"OtherFileNamed", "g", true, false, true},
        {"OtherFileUnnamed", "g", false, false, false},
        {"EarlierListAnswerIsNotTheEnd", "f", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DispatchFixture f;
        // Begins with no list answers outstanding, as after a fresh connection.
        zembrica->fileDownload().connectionStarted();
        const QString path = QString::fromStdString(downloadPath());
        // Announces 6 bytes in all, so that "uvwxyz" completes the file exactly. The name is
        // blanked for the cases in which the server sends none.
        const auto data = [&c](const char *name, const std::string &bytes) {
            return fileShare(c.named ? name : "", 6, 1, bytes);
        };
        const CFileShareDataPacketHead listRequest;
        // Goes through the client's normal sending. The test tells the download about a list
        // request in no other way, so the answers still to come have to be known from what was
        // sent.
        const auto requestList = [&listRequest] {
            zembrica->SendDataType(reinterpret_cast<const char *>(&listRequest), sizeof(listRequest), Wire::FileList);
        };

        ASSERT_TRUE(zembrica->fileDownload().start(path, QByteArrayLiteral("f")));
        f.dispatch(52, data("f", "ab"));
        ASSERT_EQ(downloaded(), QByteArray("ab"));
        // Leaves two answers outstanding, of which the first belongs to a time before the cancel.
        if (c.refreshBeforeCancel)
            requestList();
        // What the dialog's "取消下载" does: cancel, list request, cancel locally.
        zembrica->SendDataType(reinterpret_cast<const char *>(&listRequest), sizeof(listRequest), Wire::FileCancel);
        // The order matters: the list is asked for after the cancel, so its answer comes behind
        // the last data the server sent for the cancelled file.
        requestList();
        ASSERT_TRUE(zembrica->fileDownload().cancel());
        // cancel() removes the partial file, so the next download cannot continue it.
        EXPECT_FALSE(QFile::exists(path));

        // The next download is started before the list's answer is there, which is the moment when
        // old and new data could be mixed up.
        ASSERT_TRUE(zembrica->fileDownload().start(path, QByteArray(c.next)));
        // Data of the cancelled "f" arriving late. It is refused by its name when "g" is running,
        // and by the wait in the other cases.
        f.dispatch(52, data("f", "cd"));
        EXPECT_EQ(downloaded(), QByteArray()) << "a chunk sent before the server took the cancel";
        if (c.refreshBeforeCancel) {
            // A type 50 message with status 0 is how a list begins. Here it answers the earlier
            // request, so the wait must go on and "ef" must still be refused.
            f.dispatch(50, fileShare("", 0, 0));
            f.dispatch(52, data("f", "ef"));
            EXPECT_EQ(downloaded(), QByteArray()) << "the earlier request's list came before the cancel";
        }
        if (c.nextTakenAtOnce) {
            // Named "g", so it cannot stem from the cancelled "f" and is taken at once. The list's
            // answer then comes in between and must not disturb the running download: 3 + 3 bytes
            // make up the 6.
            f.dispatch(52, data(c.next, "uvw"));
            EXPECT_EQ(downloaded(), QByteArray("uvw"));
            f.dispatch(50, fileShare("", 0, 0));
            f.dispatch(52, data(c.next, "xyz"));
        } else {
            // Answers the request made after the cancel. From here on data is new, whatever name
            // it carries.
            f.dispatch(50, fileShare("", 0, 0));
            f.dispatch(52, data(c.next, "uvwxyz"));
        }
        EXPECT_EQ(downloaded(), QByteArray("uvwxyz"));
        EXPECT_FALSE(zembrica->fileDownload().isDownloading());
    }
}

// A wait for an answer that can no longer come must not block the next download for good.
TEST(DispatchDownload, ANewConnectionEndsTheWaitForTheListAnswer)
{
    DispatchFixture f;
    zembrica->fileDownload().connectionStarted();
    const QString path = QString::fromStdString(downloadPath());
    const CFileShareDataPacketHead listRequest;
    ASSERT_TRUE(zembrica->fileDownload().start(path, QByteArrayLiteral("f")));
    // Leaves one answer outstanding at the time of the cancel, the same state as in the test
    // before.
    zembrica->SendDataType(reinterpret_cast<const char *>(&listRequest), sizeof(listRequest), Wire::FileList);
    ASSERT_TRUE(zembrica->fileDownload().cancel());
    // The answer was lost with the connection; the new one carries nothing old.
    zembrica->fileDownload().connectionStarted();
    ASSERT_TRUE(zembrica->fileDownload().start(path, QByteArrayLiteral("f")));
    // The same name as the cancelled file and no type 50 before it: the data would be refused if
    // the new connection had not ended the wait.
    f.dispatch(52, fileShare("f", 2, 1, "ok"));
    EXPECT_EQ(downloaded(), QByteArray("ok"));
}

// ---- receivers that do not exist get nothing ----

TEST(DispatchReceivers, NoEventReachesADeletedDialog)
{
    DispatchFixture f;
    {
        // A receiver that lives only until the end of this block. A pointer to it kept by the
        // client would then point to a destroyed object.
        EventLogger dialog("temporary", &f.received);
        // Takes the place of the fixture's own dialog in the slot, so after clear() the slot is
        // empty and does not fall back to the earlier one.
        zembrica->dialogReceivers().votingDialog.set(&dialog);
        zembrica->dialogReceivers().votingDialog.clear(&dialog); // what its destructor does
    }
    // Types 97 and 102 go to the voting dialog in the table above; with an empty slot both must
    // end without an event.
    f.dispatch(97, {});
    f.dispatch(102, bytes("<Vote/>"));
    EXPECT_EQ(f.events, Log{});
}

// The dialogs stay registered here, but their events need the main window as well. The rows above
// expect events for the same types 55 and 74, so the difference lies in withdrawMainWindow()
// alone.
TEST(DispatchReceivers, WithoutMainWindowDialogEventsAndRecordsAreDropped)
{
    DispatchFixture f;
    zembrica->withdrawMainWindow(&f.window);
    f.dispatch(55, result(1));
    f.dispatch(74, bytes("<SignData><SignMessage number=\"1\"/></SignData>"));
    f.dispatch(29, selection(1, "alice", 1, 2));
    EXPECT_EQ(f.events, Log{});
}

// ---- every type survives empty and oversize payloads ----

TEST(DispatchRobustness, EveryTypeWithEmptyAndOversizePayloads)
{
    // One fixture serves all types, so each message also meets the state left by the ones before
    // it.
    DispatchFixture f;
    // A running download makes type 52 go through the writing path and not be ignored at the
    // start.
    ASSERT_TRUE(zembrica->fileDownload().start(QString::fromStdString(downloadPath()), QByteArrayLiteral("f")));
    for (int type = 0; type < 256; ++type) {
        f.dispatch(type, {});
        // Bytes of 0xff turn 32-bit fields into -1, single-byte fields into 255 and names into
        // text without a terminating zero.
        f.dispatch(type, std::vector<char>(2000, '\xff'));
        // Bytes of 0x01 give large positive numbers, 16843009 for a 32-bit field, and switch on
        // flags that are tested for 1.
        f.dispatch(type, std::vector<char>(700, '\x01'));
    }
    // Getting here is the result: nothing is compared, and the test fails by crashing or by a
    // runtime checker's report.
    SUCCEED();
}

} // namespace
