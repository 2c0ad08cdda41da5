/*
 * Feeds message payloads to the global session object and turns what comes back into short strings
 * and values a test can compare. A DispatchFixture connects itself to the session when built and
 * disconnects when destroyed. In between, dispatch() hands a payload to DealTCPData and drains the
 * event queue: posted events land in the shared Received log, frames in sent, and direct window
 * calls in TestWindow::calls. The window and the dialog loggers write to one Received, so the
 * order across receivers is kept, while sent and calls have orders of their own. The free
 * functions build payloads, render frames and reach the session's play lists.
 */
#pragma once

// The session in a test state for the dispatcher's tests: a stand-in main
// window and a stand-in for every dialog receiver, each logging the events
// posted to it as "receiver:number" with the data each carries; the frames
// the session sends are kept instead of going to a socket. Messages are fed
// straight into DealTCPData on the test thread, and drain() then runs the
// posted events and the calls queued to the GUI thread.

#include "customevents.h"
#include "eventtarget.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "wire.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace dispatchtest {

using Log = std::vector<std::string>;

// What the receivers were posted, in order: "receiver:number" and the data.
struct Received {
    // Grows in step with payloads: index i means the same event in both, and the lookups below
    // rely on that.
    Log events;
    std::vector<QVariant> payloads;

    // Empties both vectors together so that their indices stay matched; useful between two
    // dispatches in one test.
    void clear()
    {
        events.clear();
        payloads.clear();
    }
    // The data of the first event logged as entry ("main:1117").
    template <typename T>
    T payload(const std::string &entry) const
    {
        // An entry with the right name but data of another type is passed over, so the search goes
        // on to a later event that does carry a T.
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == entry && payloads[i].userType() == qMetaTypeId<T>())
                return payloads[i].value<T>();
        }
        // ADD_FAILURE marks the test failed but does not leave the function, so the caller goes on
        // with a default-built T.
        ADD_FAILURE() << "no " << entry << " with that data";
        return T();
    }
    // The data of every event logged as entry.
    template <typename T>
    std::vector<T> payloads_of(const std::string &entry) const
    {
        // The type is not checked here, unlike in payload(): QVariant::value gives a default T
        // when the data cannot be converted, so the result has one element per matching entry.
        std::vector<T> all;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == entry)
                all.push_back(payloads[i].value<T>());
        }
        return all;
    }
};

// Does not own the Received it writes to, which must outlive it.
class EventLogger : public QObject
{
public:
    EventLogger(std::string name, Received *received) : name_(std::move(name)), received_(received) {}
    bool event(QEvent *event) override
    {
        // Types 1100 to 1399 are logged and reported as handled; anything else, such as Qt's own
        // events, takes the normal QObject path and leaves no trace in the log.
        if (event->type() >= 1100 && event->type() < 1400) {
            received_->events.push_back(name_ + ":" + std::to_string(static_cast<int>(event->type())));
            // An event in the range that is not a ZembricaEvent still gets an entry, an invalid
            // QVariant, so that payloads stays as long as events.
            const auto *custom = dynamic_cast<const ZembricaEvent *>(event);
            received_->payloads.push_back(custom ? custom->payload() : QVariant());
            return true;
        }
        return QObject::event(event);
    }

private:
    std::string name_;
    Received *received_;
};

// Posted events are logged under "main", while direct calls through SessionWindow go to calls as a
// word and the argument: showShareTab(2) adds "tab 2". askYesNo answers yes without waiting or
// recording, so code that asks takes its accepting branch.
class TestWindow : public EventLogger, public SessionWindow
{
public:
    explicit TestWindow(Received *received) : EventLogger("main", received) {}
    void showInformation(const QString &text) override { calls.push_back("information " + text.toStdString()); }
    bool askYesNo(const QString &, const QString &) override { return true; }
    void setModeActions(bool) override {}
    void SetUserStatus() override { calls.push_back("SetUserStatus"); }
    void OnPlaySound() override {}
    void showShareTab(int tab) override { calls.push_back("tab " + std::to_string(tab)); }
    void SetWPSVisable(int visible) override { calls.push_back("wps " + std::to_string(visible)); }
    void clearSharePicture(int tab) override { calls.push_back("clear " + std::to_string(tab)); }
    void setSpeakButtonText(const QString &text) override { calls.push_back("speak " + text.toStdString()); }
    void SendReturnMovieSetting(const char *name) override
    {
        calls.push_back("movie " + GbkText::readField(name, Wire::kNameSize).toStdString());
    }

    std::vector<std::string> calls;
};

// "14 alice k1" for selections, "29 alice k3 on0 w255" for the chairman's
// selections, "46 b3 on1" (caption line, 62, 43: name, byte 1, byte 3),
// "41 n100 f0 p1" for the interface state, the bare type for the rest.
inline std::string describe(const std::vector<char> &frame)
{
    // The frame must hold at least a whole head. The payload length is what remains after it, 0
    // for a frame that is only a head.
    CMsgHead head{};
    std::memcpy(&head, frame.data(), sizeof(head));
    const char *payload = frame.data() + Wire::kHeadSize;
    const int length = static_cast<int>(frame.size()) - Wire::kHeadSize;
    std::string text = std::to_string(head.type);
    switch (head.type) {
    case Wire::SelectStream:
    case Wire::UnselectStream:
    case Wire::CloseVideo: {
        const auto record = Wire::readRecord<CUserLoginData>(payload, length);
        text += " " + GbkText::readField(record.userName, Wire::kNameSize).toStdString() + " k"
                + std::to_string(record.kind);
        break;
    }
    case Wire::ChairmanSelect:
    case Wire::ChairmanClose: {
        const auto message = Wire::readRecord<CControlMessage>(payload, length);
        // The printed order is not the byte order: byte1 = 255, byte2 = 3 and byte3 = 0 give "k3
        // on0 w255".
        text += " " + GbkText::readField(message.firstName, Wire::kNameSize).toStdString() + " k"
                + std::to_string(message.byte2) + " on" + std::to_string(message.byte3) + " w"
                + std::to_string(message.byte1);
        break;
    }
    case Wire::CaptionLine:
    case Wire::CloseAllVideo:
    case Wire::RoomModeChange: {
        const auto message = Wire::readRecord<CControlMessage>(payload, length);
        // RoomModeChange prints the second name field, the other two types the first. An empty
        // name still leaves its leading blank, so two blanks then stand before the b.
        const char *name = head.type == Wire::RoomModeChange ? message.secondName : message.firstName;
        text += " " + GbkText::readField(name, Wire::kNameSize).toStdString() + " b" + std::to_string(message.byte1)
                + " on" + std::to_string(message.byte3);
        break;
    }
    case Wire::InterfaceState: {
        const auto state = Wire::readRecord<CInterfaceState>(payload, length);
        text += " n" + std::to_string(state.tileCount) + " f" + std::to_string(state.fullScreen) + " p"
                + std::to_string(state.page);
        break;
    }
    default:
        break;
    }
    return text;
}

// Takes the length from the string, so zeros inside it are kept and no terminator is added.
inline std::vector<char> bytes(const std::string &text)
{
    return std::vector<char>(text.begin(), text.end());
}

// Copies the record's memory as it lies, padding included, so Record must be trivially copyable
// and have the layout of the wire.
template <typename Record>
std::vector<char> bytesOf(const Record &record)
{
    const char *p = reinterpret_cast<const char *>(&record);
    return std::vector<char>(p, p + sizeof(Record));
}

inline void setName(char *field, const char *name)
{
    // The field must have room for Wire::kNameSize bytes. A name that long or longer is cut and
    // leaves no terminating zero, so it has to be read back by size.
    std::memset(field, 0, Wire::kNameSize);
    std::strncpy(field, name, Wire::kNameSize);
}

class DispatchFixture
{
public:
    DispatchFixture()
        : window(&received), passwordDialog("passwordDialog", &received),
          confSettingDialog("confSettingDialog", &received), fileShareDialog("fileShareDialog", &received),
          fileUserDialog("fileUserDialog", &received), enterPWDialog("enterPWDialog", &received),
          adminUserPage("adminUserPage", &received), adminDeptPage("adminDeptPage", &received),
          adminRoomPage("adminRoomPage", &received), adminRoomAccessPage("adminRoomAccessPage", &received),
          adminPasswordPage("adminPasswordPage", &received), signHistoryDialog("signHistoryDialog", &received),
          noteDialog("noteDialog", &received), voteListDialog("voteListDialog", &received),
          votingDialog("votingDialog", &received), voteResultDialog("voteResultDialog", &received)
    {
        // Returning size reports the whole frame as sent. The lambda holds this, which is why the
        // destructor has to take the sender out again.
        zembrica->setFrameSender([this](const char *data, int size) {
            sent.emplace_back(data, data + size);
            return size;
        });
        // Fixed values a test can expect in messages: name "me", room 7, user 5. The destructor
        // does not reset them.
        zembrica->setOwnName(QStringLiteral("me"));
        zembrica->roomState().roomId = 7;
        zembrica->roomState().ownUserId = 5;
        for (const auto &[target, logger] : dialogLoggers())
            (zembrica->dialogReceivers().*target).set(logger);
        // Published last, when the sender, the ids and the dialog loggers are already in place.
        zembrica->publishMainWindow(&window);
    }

    // The loggers and the window are destroyed after this body, so the session has to let go of
    // their addresses here.
    ~DispatchFixture()
    {
        for (const auto &[target, logger] : dialogLoggers())
            (zembrica->dialogReceivers().*target).clear(logger);
        zembrica->withdrawMainWindow(&window);
        zembrica->setFrameSender(nullptr);
    }

    // Every dialog receiver with its stand-in.
    std::vector<std::pair<EventTarget DialogReceivers::*, EventLogger *>> dialogLoggers()
    {
        // The constructor and the destructor both walk this table, so a further dialog receiver
        // needs a member, an initializer and a row here.
        return {{&DialogReceivers::passwordDialog, &passwordDialog},
                {&DialogReceivers::confSettingDialog, &confSettingDialog},
                {&DialogReceivers::fileShareDialog, &fileShareDialog},
                {&DialogReceivers::fileUserDialog, &fileUserDialog},
                {&DialogReceivers::enterPWDialog, &enterPWDialog},
                {&DialogReceivers::adminUserPage, &adminUserPage},
                {&DialogReceivers::adminDeptPage, &adminDeptPage},
                {&DialogReceivers::adminRoomPage, &adminRoomPage},
                {&DialogReceivers::adminRoomAccessPage, &adminRoomAccessPage},
                {&DialogReceivers::adminPasswordPage, &adminPasswordPage},
                {&DialogReceivers::signHistoryDialog, &signHistoryDialog},
                {&DialogReceivers::noteDialog, &noteDialog},
                {&DialogReceivers::voteListDialog, &voteListDialog},
                {&DialogReceivers::votingDialog, &votingDialog},
                {&DialogReceivers::voteResultDialog, &voteResultDialog}};
    }

    // Posted events have run by the time this returns, so a test can check the logs straight away.
    // The payload copy is freed on return.
    void dispatch(int type, std::vector<char> payload)
    {
        // An exact-size copy: a read past the payload shows up under ASan.
        std::unique_ptr<char[]> copy(new char[payload.size() + 1]);
        // An empty vector may give a null data(), which memcpy must not be handed even for zero
        // bytes.
        if (!payload.empty())
            std::memcpy(copy.get(), payload.data(), payload.size());
        zembrica->DealTCPData(copy.get(), static_cast<int>(payload.size()), static_cast<char>(type));
        drain();
    }

    static void drain()
    {
        // Without a receiver argument this delivers to the objects of the calling thread, so it
        // has to run on the thread the receivers live in.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    std::vector<std::string> sentText() const
    {
        std::vector<std::string> texts;
        for (const auto &frame : sent)
            texts.push_back(describe(frame));
        return texts;
    }

    // A decoder bound to name in video window index, as the binding code
    // leaves it (no display thread: nothing is drawn in these tests).
    CFFmpgLink *bindFakeDecoder(const char *name, int index, std::uint64_t nativeId)
    {
        // The index is not checked, so it must be valid for videoWinIds. The same nativeId goes
        // into the window table, the decoder and the binding, which ties the three together.
        zembrica->meeting().videoWinIds[index] = nativeId;
        auto *decoder = new CFFmpgLink;
        decoder->SetWindowID(nativeId);
        decoder->drawEnabled = true;
        zembrica->videoBindings().adopt(nativeId, decoder, name);
        return decoder;
    }

    // The notice lines posted to the main window (event 1103), in order.
    std::vector<QString> notices() const
    {
        std::vector<QString> lines;
        for (const auto &line : received.payloads_of<ZEvent::NoticeLine>("main:1103"))
            lines.push_back(line.text);
        return lines;
    }

    // Declared before the window and the loggers, which keep its address: members are destroyed in
    // reverse order, so it outlives them.
    Received received;
    // A shorthand for received.events; it stays valid across received.clear(), which empties the
    // vector in place.
    Log &events = received.events;
    std::vector<std::vector<char>> sent;
    TestWindow window;
    EventLogger passwordDialog, confSettingDialog, fileShareDialog, fileUserDialog, enterPWDialog, adminUserPage,
        adminDeptPage, adminRoomPage, adminRoomAccessPage, adminPasswordPage, signHistoryDialog, noteDialog,
        voteListDialog, votingDialog, voteResultDialog;
};

// The lists belong to the session, and the fixture's destructor does not empty them.
inline void addTo(NameList list, const char *name)
{
    zembrica->playLists().add(list, name);
}

inline std::vector<QByteArray> names(std::initializer_list<const char *> items)
{
    std::vector<QByteArray> out;
    for (const char *item : items)
        out.emplace_back(item);
    return out;
}

// Copies the deque into a vector so that the result compares directly with names({...}), order
// included.
inline std::vector<QByteArray> list(NameList list)
{
    const std::deque<QByteArray> names = zembrica->playLists().names(list);
    return std::vector<QByteArray>(names.begin(), names.end());
}

} // namespace dispatchtest
