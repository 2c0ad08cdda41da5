// A crowd in the simulated server, met by a real session: its members are in
// the user list like anybody else, and a member's camera and microphone reach
// the chairman once he selects them.
#include "zembrica.h"

#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "waitfor.h"
#include "customevents.h"

#include <gtest/gtest.h>

namespace {

TEST(CrowdMeeting, MembersAreListedAndStreamOnceSelected)
{
    Zembrica::setSingleInstancePort(freeTcpPort());
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    McuSimProcess server;
    server.setExtraArguments({QStringLiteral("--crowd"), QStringLiteral("3")});
    ASSERT_TRUE(server.start(QStringLiteral("keepalive 0\nlimit 1\nuser alice secret\nroom 1 大厅\n")))
        << server.errorText().toStdString();
    // The crowd's seats do not count against the limit of one real client.
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("1"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->sendSelRoomID(1);
    ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }));

    QStringList names;
    for (const CPlayerData &user : zembrica->userListSnapshot())
        names << GbkText::readFieldUnicode(user.userName, Wire::kNameSize);
    for (const char *member : {"参会者01", "参会者02", "参会者03"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(member))) << names.join(QLatin1Char(' ')).toStdString();

    // Nothing streams before a selection.
    EXPECT_EQ(zembrica->statistics().transfer.videoReceiveBytes.load(), 0);
    char member[Wire::kNameSize] = {};
    GbkText::writeField(member, Wire::kNameSize, QStringLiteral("参会者02"));
    zembrica->SendChairmanSelUserData(member, Wire::KindVideo, 1, 3);
    zembrica->SendChairmanSelUserData(member, Wire::KindAudio, 1, Wire::kNoWindow);
    EXPECT_TRUE(waitFor([] { return zembrica->statistics().transfer.videoReceiveBytes > 20000; }));
    EXPECT_TRUE(waitFor([] { return zembrica->statistics().transfer.audioReceiveBytes > 0; }));
    zembrica->withdrawLoginDialog(&loginDialog);
}

} // namespace
