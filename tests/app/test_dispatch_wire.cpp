// The dispatcher behind the real receive path: the simulated server sends a
// message over UDT, the frame reader cuts it, the dispatcher acts, and the
// server records what the client answers.
#include "zembrica.h"

#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "customevents.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The account and the room number must match what SetUp passes to interfaceSetEnv and
// sendSelRoomID, or the login never reaches the state the tests start from.
const QString kConfig = QStringLiteral("keepalive 0\nuser alice secret\nroom 1 第一会议室\n");

// Copies the record's memory as it stands, so it suits plain wire structs without pointers.
// QByteArray takes its own copy, and the result may outlive the local record.
template <typename Record>
QByteArray bytesOf(const Record &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof(Record));
}

// The record starts zeroed and strncpy stops at kNameSize, so a short name is padded with NULs and
// one that fills the field has no terminator.
QByteArray selection(std::int32_t kind, const char *name, int on)
{
    CChairmanSelection record{};
    record.kind = kind;
    std::strncpy(record.userName, name, Wire::kNameSize);
    record.on = static_cast<std::uint8_t>(on);
    record.window = 255;
    return bytesOf(record);
}

// Just the first name is filled in; all other fields stay zero, which makes this the "off" form of
// the message.
QByteArray rotationOff(const char *name)
{
    CControlMessage message{};
    std::strncpy(message.firstName, name, Wire::kNameSize);
    return bytesOf(message);
}

// Names alice, the user SetUp logs in, so the answer concerns the client's own audio.
QByteArray speakGranted()
{
    CShortRequest answer{};
    answer.answer = 1;
    std::strncpy(answer.userName, "alice", Wire::kNameSize);
    return bytesOf(answer);
}

// "14 bob k1" for a selection record the server received.
std::string describe(const McuSimProcess::Frame &frame)
{
    // Reads the payload as CUserLoginData, so it must not be given a ChairmanSelect frame; the
    // test leaves those out before calling.
    const auto record = Wire::readRecord<CUserLoginData>(frame.payload.constData(), frame.payload.size());
    return std::to_string(frame.type) + " " + GbkText::readField(record.userName, Wire::kNameSize).toStdString()
           + " k" + std::to_string(record.kind);
}

// One message from the server and the answers it must draw from the client.
struct WireRow {
    const char *label;
    bool oversizeFirst; // a frame above the limit comes first and must be skipped
    int type;
    // A plain function pointer, so a row can hold a named function or a lambda without captures;
    // the payload is built when the test runs.
    QByteArray (*payload)();
    // Lists all the answers, while selections leaves out ChairmanSelect. That is why the granted
    // floor row has two types but one selection.
    std::vector<int> answerTypes; // what the client sends back, in order
    std::vector<std::string> selections;
};

const WireRow kWireRows[] = {
    {"AudioSelectionAsksForTheStream", false, Wire::ChairmanSelect, [] { return selection(0, "bob", 1); },
     {Wire::SelectStream}, {"14 bob k1"}},
    {"AfterAnOversizeFrame", true, Wire::ChairmanSelect, [] { return selection(0, "bob", 1); }, {Wire::SelectStream},
     {"14 bob k1"}},
    {"RotationOffStopsVideoAndAudio", false, Wire::VideoRotation, [] { return rotationOff("bob"); },
     {Wire::CloseVideo, Wire::UnselectStream}, {"39 bob k0", "26 bob k1"}},
    {"GrantedFloorSwitchesOwnAudioOn", false, Wire::SpeakAnswer, speakGranted,
     {Wire::SelectStream, Wire::ChairmanSelect}, {"14 alice k1"}},
};

// Each row gets its own server process and a full login, so no row depends on what another one
// sent.
class DispatchOverTheWire : public ::testing::TestWithParam<WireRow>
{
protected:
    void SetUp() override
    {
        Zembrica::setSingleInstancePort(freeTcpPort());
        // Published before interfaceSetEnv starts the login, because the wait below expects
        // RoomListComplete to arrive at this dialog.
        zembrica->publishLoginDialog(&loginDialog);
        zembrica->publishMainWindow(&window);
        ASSERT_TRUE(server.start(kConfig)) << server.errorText().toStdString();
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), QStringLiteral("0"));
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
        // The room is chosen after the room list is complete, and the test body starts after the
        // user list is, so the row's message meets a client already in the room.
        zembrica->sendSelRoomID(1);
        ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));
    }

    void TearDown() override
    {
        // Both objects are members and are destroyed after TearDown; withdrawing them first keeps
        // the dispatcher from holding pointers to dead windows.
        zembrica->withdrawMainWindow(&window);
        zembrica->withdrawLoginDialog(&loginDialog);
    }

    // The frames of the given types the server received after the login.
    std::vector<McuSimProcess::Frame> answers(const std::vector<int> &types) const
    {
        // The server also records frames of other types, so these are filtered out while the order
        // of arrival is kept.
        std::vector<McuSimProcess::Frame> picked;
        for (const auto &frame : server.frames()) {
            if (std::find(types.begin(), types.end(), frame.type) != types.end())
                picked.push_back(frame);
        }
        return picked;
    }

    EventRecorder loginDialog;
    StubSessionWindow window;
    McuSimProcess server;
};

TEST_P(DispatchOverTheWire, ServerMessageLeadsToTheClientsAnswer)
{
    const WireRow &row = GetParam();
    const std::vector<int> watched{Wire::SelectStream, Wire::UnselectStream, Wire::CloseVideo, Wire::ChairmanSelect};
    // Entering the room may already have produced frames of these types. With 2 before and 1
    // answer expected, the wait is for 3 and the comparison starts at index 2.
    const std::size_t before = answers(watched).size();
    if (row.oversizeFirst)
        server.command(QStringLiteral("oversize"));
    server.sendFrame(row.type, row.payload());
    ASSERT_TRUE(waitFor([&] { return answers(watched).size() >= before + row.answerTypes.size(); }))
        << "the client did not answer";

    // Fetched again after the wait, so an extra answer that has arrived by now is included and
    // fails the exact comparison.
    const auto received = answers(watched);
    std::vector<int> types;
    std::vector<std::string> selections;
    for (std::size_t i = before; i < received.size(); ++i) {
        types.push_back(received[i].type);
        // ChairmanSelect carries another record layout, so its type is checked but its payload is
        // not described.
        if (received[i].type != Wire::ChairmanSelect)
            selections.push_back(describe(received[i]));
    }
    EXPECT_EQ(types, row.answerTypes);
    EXPECT_EQ(selections, row.selections);
    // The session must outlive the exchange, which matters most for the row whose oversize frame
    // has to be skipped.
    EXPECT_TRUE(zembrica->connected());
}

INSTANTIATE_TEST_SUITE_P(Rows, DispatchOverTheWire, ::testing::ValuesIn(kWireRows),
                         [](const ::testing::TestParamInfo<WireRow> &info) { return std::string(info.param.label); });

} // namespace
