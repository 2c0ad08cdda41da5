// The peer-to-peer request through the simulated server: the chairman's
// message 59 arrives whole and is passed on to the participant it names;
// an audience member's is not.
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "p2pconnectdialog.h"
#include "testfolders.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs the real session against a server process started from a short script, so requests cross an
// actual connection. SetUp publishes the recorder as login dialog before anything logs in, since
// the end of the room list is announced to it. enterRoom() then logs in and joins, and the tests
// compare what the server received with what it passed on.
class PeerLinkOnSimulatedServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog_);
        // The script puts two others in room 7 before alice comes, so there is a named participant
        // and a bystander to tell apart.
        ASSERT_TRUE(server_.start(QStringLiteral("user alice secret\nroom 7 大厅\nkeepalive 0\n"
                                                 "online 100bob 7\nonline 200carl 7\n")))
            << server_.errorText().toStdString();
    }
    // The recorder dies with the fixture while the session lives on, so its pointer is taken back
    // here.
    void TearDown() override { zembrica->withdrawLoginDialog(&loginDialog_); }

    // Logs in with the role ("1" chairman, "0" audience) and enters room 7.
    bool enterRoom(const QString &role)
    {
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), role);
        if (!loginDialog_.waitForEvent(ZEvent::RoomListComplete))
            return false;
        zembrica->sendSelRoomID(7);
        // Three users: alice, 100bob and 200carl. Waiting for them matters because the dialog
        // fills its combo box from this list.
        return waitFor([] { return zembrica->roomState().userListComplete != 0 && zembrica->userListSnapshot().size() == 3; },
                       10s);
    }

    TestFolders folders_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
};

TEST_F(PeerLinkOnSimulatedServer, ChairmansRequestReachesTheNamedParticipant)
{
    ASSERT_TRUE(enterRoom(QStringLiteral("1")));
    zembrica->roomState().chairman = 1;
    P2PConnectDialog dialog(DialogSession::of(*zembrica));
    dialog.userComboBox()->setCurrentText(QStringLiteral("200carl"));
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();

    ASSERT_TRUE(server_.waitForFrames(Wire::PeerLink, 1));
    const McuSimProcess::Frame request = server_.frames(Wire::PeerLink).front();
    // 76 bytes of payload plus 9 of framing.
    EXPECT_EQ(request.totalLength, 85);
    // Byte 0 opens the link, byte 2 is the room and the name starts at byte 8; the rest stays
    // zero.
    QByteArray expected(76, '\0');
    expected[0] = 1;
    expected[2] = 7;
    expected.replace(8, 7, QByteArrayLiteral("200carl"));
    EXPECT_EQ(request.payload, expected);

    // Receiving and passing on are separate records, so the delivery is waited for on its own.
    ASSERT_TRUE(waitFor([this] { return !server_.delivered(Wire::PeerLink).empty(); }, 5s));
    const auto delivered = server_.delivered(Wire::PeerLink);
    ASSERT_EQ(delivered.size(), 1u) << "only the named participant gets it";
    EXPECT_EQ(delivered.front().payload, expected);

    // Closing the dialog with a link open sends a second request, with 0 in byte 0.
    dialog.close();
    ASSERT_TRUE(server_.waitForFrames(Wire::PeerLink, 2));
    EXPECT_EQ(server_.frames(Wire::PeerLink).back().payload[0], 0);
}

TEST_F(PeerLinkOnSimulatedServer, AudienceRequestGoesNowhere)
{
    ASSERT_TRUE(enterRoom(QStringLiteral("0")));
    // Sent as a client that skipped the dialog's own check would.
    CControlMessage request{};
    request.byte0 = 1;
    GbkText::writeField(request.firstName, sizeof(request.firstName), QStringLiteral("100bob"));
    zembrica->SendDataType(reinterpret_cast<const char *>(&request), sizeof(request), Wire::PeerLink);
    // A keep-alive after it: once that is recorded, the request was handled.
    zembrica->SendKeepAlive();
    ASSERT_TRUE(server_.waitForFrames(Wire::KeepAlive, 1));
    // The request did arrive, so the empty delivery list below means that the server held it back
    // and not that it got lost.
    EXPECT_EQ(server_.frames(Wire::PeerLink).size(), 1u);
    EXPECT_TRUE(server_.delivered(Wire::PeerLink).empty());
}

} // namespace
