// Two people meeting through the simulated server, each with a whole meeting
// window: alice in her own process (tests/ui/meeting_peer.cpp) with the test
// network camera and a tone for a microphone, bob (the chairman) in this
// process. Bob sees alice's camera offered, gets her pictures only once he
// selects her, and hears her while the room lets her speak; all of it again
// after the server drops everybody and after bob alone is dropped. And the
// administration still works after a reconnection.
#include "customevents.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "rtspcamprocess.h"
#include "simmeetingentry.h"
#include "testfolders.h"
#include "waitfor.h"
#include "zembrica.h"

#include "admindialog.h"
#include "audiodevices.h"
#include "audiooutput.h"
#include "clickedlabel.h"
#include "enterpwdialog.h"
#include "tabdialog.h"
#include "userdialog.h"
#include "wire.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

class MeetingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog_);
    }

    void TearDown() override
    {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.closeWriteChannel();
            if (!peer_.waitForFinished(5000))
                peer_.kill();
            peer_.waitForFinished(3000);
        }
        if (window_)
            zembrica->withdrawMainWindow(window_.get());
        window_.reset();
        zembrica->CloseSocket();
        zembrica->withdrawLoginDialog(&loginDialog_);
    }

    // Logs in as the named user, enters room 1 and shows the window; its
    // mixing thread plays the room, as after the meeting entry.
    MainWindow *enterRoom(const QString &name, const QString &password, const QString &role)
    {
        window_ = enterSimRoom(server_, loginDialog_, name, password, role);
        if (window_)
            zembrica->InitPlayer();
        return window_.get();
    }

    bool startPeer(const QString &name, const QString &password)
    {
        peer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer_.start(QStringLiteral(MEETING_PEER_PATH),
                    {server_.portText(), name, password, QStringLiteral("0"), QString::number(freeTcpPort()),
                     peerFolder_.path()});
        return peer_.waitForStarted() && waitFor([this] { return peerSaid("entered"); }, 20s);
    }

    // Whether the peer printed the line (its output so far).
    bool peerSaid(const QByteArray &line)
    {
        peerOutput_ += peer_.readAllStandardOutput();
        return peerOutput_.split('\n').contains(line);
    }
    // The peer's last report of its audio gate.
    bool peerAudioGate(int open)
    {
        peerOutput_ += peer_.readAllStandardOutput();
        const QList<QByteArray> lines = peerOutput_.split('\n');
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->startsWith("gate "))
                return it->mid(5).toInt() == open;
        }
        return false;
    }

    // The stream icon of a user's row in the user list.
    ClickedLabel *streamIcon(const QByteArray &user, const char *kind) const
    {
        for (ClickedLabel *icon : window_->findChildren<ClickedLabel *>()) {
            if (icon->userName == user && icon->property("property").toString() == QLatin1String(kind))
                return icon;
        }
        return nullptr;
    }

    int audioFramesFrom(int connection) const
    {
        int count = 0;
        for (const McuSimProcess::Frame &frame : server_.frames(Wire::Audio))
            count += frame.connection == connection ? 1 : 0;
        return count;
    }

    // The connection a user logged in on last.
    int connectionOf(const char *user) const
    {
        int connection = 0;
        for (const McuSimProcess::Frame &frame : server_.frames(Wire::Login)) {
            const CUserNameData login = Wire::readRecord<CUserNameData>(frame.payload.constData(), frame.payload.size());
            if (GbkText::readField(login.userName, Wire::kNameSize) == user)
                connection = frame.connection;
        }
        return connection;
    }

    // The server's log and the selections it received, for a failure's message.
    QString trace()
    {
        QString text = server_.output();
        for (const McuSimProcess::Frame &frame : server_.frames()) {
            if (frame.type == Wire::SelectStream || frame.type == Wire::UnselectStream || frame.type == Wire::CloseVideo
                || frame.type == Wire::ChairmanSelect || frame.type == Wire::ChairmanClose)
                text += QStringLiteral("%1 ms: connection %2 type %3 %4\n")
                            .arg(frame.ms)
                            .arg(frame.connection)
                            .arg(frame.type)
                            .arg(QString::fromLatin1(frame.payload.left(40).toHex()));
        }
        return text;
    }

    // Bob hears alice: the mixing thread played a loud remote voice lately.
    bool hearsAlice() const
    {
        audiooutput *speaker = zembrica->audioRoom().output(0);
        return speaker && speaker->level.load() > 3000;
    }

    TestFolders folders_;
    QTemporaryDir peerFolder_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    QProcess peer_;
    QByteArray peerOutput_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

TEST_F(MeetingTest, TheChairmanSeesAndHearsTheNetworkCameraUserBeforeAndAfterReconnections)
{
    if (!SystemAudioDevices().hasOutput())
        GTEST_SKIP() << "no audio output device";
    ASSERT_TRUE(server_.start(QStringLiteral("keepalive 0\nuser alice a\nuser bob b\nroom 1 大厅\n")))
        << server_.errorText().toStdString();
    zembrica->audioRoom().setAudioDevices(std::make_unique<SystemAudioDevices>());
    RtspCamProcess camera;
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(startPeer(QStringLiteral("alice"), QStringLiteral("a")));
    peer_.write("netcam " + camera.url() + "\n");
    ASSERT_TRUE(server_.waitForFrames(Wire::Video, 10, 20s)) << "the network camera sends nothing";

    // Bob comes in after alice announced her camera: he is offered it.
    MainWindow *window = enterRoom(QStringLiteral("bob"), QStringLiteral("b"), QStringLiteral("1"));
    ASSERT_NE(window, nullptr);
    const QByteArray alice = gbk("alice");
    ASSERT_TRUE(waitFor([&] { return streamIcon(alice, "video") != nullptr; }, 10s));
    EXPECT_FALSE(zembrica->isHasNoVideo(alice.constData()));
    // Nothing of alice reaches him before he selects her.
    const std::size_t before = server_.frames(Wire::Video).size();
    ASSERT_TRUE(server_.waitForFrames(Wire::Video, static_cast<int>(before) + 20, 10s));
    EXPECT_EQ(zembrica->statistics().receivedVideoFrames.load(), 0);

    // A click on her camera: her pictures, from a key frame on.
    emit streamIcon(alice, "video")->released(streamIcon(alice, "video"));
    ASSERT_TRUE(waitFor([] { return zembrica->statistics().receivedVideoFrames > 10; }, 15s));
    EXPECT_EQ(zembrica->statistics().lostInTransmission.load(), 0);

    // Her microphone once he selects it, in free mode.
    emit streamIcon(alice, "audio")->released(streamIcon(alice, "audio"));
    ASSERT_TRUE(waitFor([&] { return hearsAlice(); }, 15s))
        << "alice's gate open: " << peerAudioGate(1) << ", her audio messages: " << audioFramesFrom(connectionOf("alice"))
        << ", loudest: " << zembrica->audioRoom().output(0)->level.load();

    // Chairman control: alice may not speak until she is given the floor.
    zembrica->SetRoomModel(1, 1, 0);
    ASSERT_TRUE(waitFor([&] { return peerAudioGate(0); }, 10s));
    ASSERT_TRUE(waitFor([&] { return !hearsAlice(); }, 10s));
    zembrica->sendShortRequest(Wire::SpeakAnswer, 1, alice);
    ASSERT_TRUE(waitFor([&] { return peerAudioGate(1); }, 10s));
    ASSERT_TRUE(waitFor([&] { return hearsAlice(); }, 15s));

    // The server drops everybody: both come back and meet again.
    const std::int64_t framesBeforeDrop = zembrica->statistics().receivedVideoFrames.load();
    server_.command(QStringLiteral("drop"));
    ASSERT_TRUE(waitFor([&] { return !hearsAlice(); }, 20s)) << "heard through the loss";
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, 4, 40s));
    ASSERT_TRUE(waitFor([&] { return zembrica->statistics().receivedVideoFrames > framesBeforeDrop + 10; }, 40s))
        << trace().toStdString();
    ASSERT_TRUE(waitFor([&] { return hearsAlice(); }, 30s));

    // Each alone is dropped: the chairman's choices hold for both.
    int entries = 4;
    for (const char *dropped : {"bob", "alice"}) {
        SCOPED_TRACE(dropped);
        const std::int64_t framesBefore = zembrica->statistics().receivedVideoFrames.load();
        server_.command(QStringLiteral("@%1 drop").arg(connectionOf(dropped)));
        ASSERT_TRUE(waitFor([&] { return !hearsAlice(); }, 20s)) << "heard through the loss";
        ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, ++entries, 40s));
        ASSERT_TRUE(waitFor([&] { return zembrica->statistics().receivedVideoFrames > framesBefore + 10; }, 40s)) << trace().toStdString();
        EXPECT_FALSE(zembrica->isHasNoVideo(alice.constData()));
        ASSERT_TRUE(waitFor([&] { return hearsAlice(); }, 30s));
    }
}

TEST_F(MeetingTest, AdministrationKeepsWorkingAfterAReconnection)
{
    ASSERT_TRUE(server_.start(QStringLiteral("keepalive 0\nuser boss b\nroom 1 大厅\nsuperpassword 超级\n")))
        << server_.errorText().toStdString();
    MainWindow *window = enterRoom(QStringLiteral("boss"), QStringLiteral("b"), QStringLiteral("0"));
    ASSERT_NE(window, nullptr);
    CUserNameData administrator{};
    GbkText::writeField(administrator.userName, Wire::kNameSize, QStringLiteral("adm"));
    GbkText::writeField(administrator.password, Wire::kNameSize, QStringLiteral("超级"));
    administrator.role = '1';
    zembrica->sendManagementLogin(administrator);
    const QString accepted = QStringLiteral("super administrator accepted");
    ASSERT_TRUE(waitFor([&] { return server_.output().count(accepted) == 1; }));

    // The password is changed meanwhile, on the administration's page.
    {
        AdminDialog page(ManagementSession::of(*zembrica));
        page.findChild<QLineEdit *>(QStringLiteral("oldpasswordEdit"))->setText(QStringLiteral("超级"));
        page.findChild<QLineEdit *>(QStringLiteral("newpasswordEdit"))->setText(QStringLiteral("更新"));
        page.findChild<QLineEdit *>(QStringLiteral("againpasswordEdit"))->setText(QStringLiteral("更新"));
        ModalWatcher boxes;
        page.findChild<QPushButton *>(QStringLiteral("alterpushButton"))->click();
        ASSERT_TRUE(waitFor([&] { return boxes.texts().contains(QStringLiteral("修改密码成功 ")); }));
    }

    // The server grants the right to a connection: the new one is given it again.
    server_.command(QStringLiteral("drop"));
    ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom, 2, 30s));
    ASSERT_TRUE(waitFor([&] { return server_.output().count(accepted) == 2; }));

    const QByteArray user = R"(<UserManagerMessage userName="dave" password="d" isChairMan="0" deptID="0" phone=""/>)";
    zembrica->SendDataType(user.constData(), user.size(), Wire::UserAdd);
    EXPECT_TRUE(waitFor([&] { return server_.output().contains(QStringLiteral("user dave added")); }));
    EXPECT_EQ(server_.output().count(QStringLiteral("needs the super administrator")), 0);
}
