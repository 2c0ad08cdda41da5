// The meeting window's dialog openers: each entry follows its rule (made
// once and kept, anew each time, or run modally; parent; modality; who may
// open it), entries of dialogs that do not exist yet stay disabled, and the
// requests some openings send.
#include "config.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "menuentry.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A stand-in for a dialog another part of the program builds. Run
// modally, it records how it was shown and closes itself.
class StandInDialog : public QDialog
{
public:
    explicit StandInDialog(QWidget *parent)
        : QDialog(parent)
    {
    }
    Qt::WindowModality shownModality = Qt::NonModal;

protected:
    void showEvent(QShowEvent *event) override
    {
        shownModality = windowModality();
        QDialog::showEvent(event);
    }
};

// Closes the modal dialog that runs (exec) as soon as it is shown.
class RunningDialogCloser : public QObject
{
public:
    // A modal run holds its caller in an event loop of its own, so the closer must exist before
    // the opening call; its timer then fires inside that loop. A tick that finds no active modal
    // widget, or one that is no QDialog, does nothing. Message boxes are QDialogs too and are
    // recorded and rejected alike.
    RunningDialogCloser()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                titles << dialog->metaObject()->className();
                // Read while the dialog runs: exec() sets the modal attribute for the run and puts
                // the former value back on return, so a later look could find NonModal.
                modalities.push_back(dialog->windowModality());
                dialog->reject();
            }
        });
        timer_.start(10);
    }
    QStringList titles;
    std::vector<Qt::WindowModality> modalities;

private:
    QTimer timer_;
};

class OpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
    }

    void TearDown() override { window_.reset(); }

    MainWindow *open(bool chairman)
    {
        zembrica->roomState().chairman = chairman ? 1 : 0;
        window_ = makePublishedWindow();
        // What the window told the room of its own streams as it started.
        sent_.clear();
        return window_.get();
    }

    // Provides a stand-in dialog for an opener and keeps every one made.
    void standIn(Opener opener)
    {
        // A QPointer is kept for each dialog: the size of made_ counts the creations, while a
        // pointer gone null shows that its dialog was destroyed. The maker captures the fixture,
        // which outlives the window.
        window_->dialogOpeners().provide(opener, [this](QWidget *parent) -> QDialog * {
            auto *dialog = new StandInDialog(parent);
            made_.push_back(dialog);
            return dialog;
        });
    }

    QAction *entry(const QString &text) const { return findMenuEntry(window_->menuBar()->actions(), text); }

    TestFolders folders_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
    std::vector<QPointer<StandInDialog>> made_;
};

// One row: an entry, the role that opens it, and what two openings in a row must leave behind.
// Made 1 and living 1 means kept; 2 and 2, new each time with the earlier one left open; 2 and 0,
// run modally and discarded; 0 and 0, refused.
struct OpenerCase {
    const char *name;
    const char *entry;
    Opener opener;
    bool chairman;
    int madeAfterTwo;      // dialogs made by two openings
    int livingAfterTwo;    // of them still there
    bool windowParent;
    bool modal;
    const char *refusal;   // shown instead, or nullptr
};

class OpenerRules : public OpenerTest, public ::testing::WithParamInterface<OpenerCase>
{
};

TEST_P(OpenerRules, FollowTheirRule)
{
    const OpenerCase &c = GetParam();
    MainWindow *window = open(c.chairman);
    QAction *action = entry(QString::fromUtf8(c.entry));
    ASSERT_NE(action, nullptr);
    // An entry is usable exactly while its dialog exists (some do already).
    EXPECT_EQ(action->isEnabled(), window->canOpen(c.opener));
    standIn(c.opener);
    EXPECT_TRUE(action->isEnabled());

    // Both helpers stand before the first trigger, since a dialog run modally would otherwise hold
    // the test with nobody to close it.
    ModalWatcher boxes;
    RunningDialogCloser closer;
    action->trigger();
    action->trigger();
    EXPECT_EQ(static_cast<int>(made_.size()), c.madeAfterTwo);
    int living = 0;
    for (const QPointer<StandInDialog> &dialog : made_) {
        if (!dialog)
            continue;
        ++living;
        EXPECT_EQ(dialog->parentWidget() == window, c.windowParent);
        EXPECT_EQ(dialog->parentWidget() == nullptr, !c.windowParent);
        EXPECT_EQ(dialog->isModal(), c.modal);
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(living, c.livingAfterTwo);
    if (c.livingAfterTwo > 0)
        EXPECT_EQ(window->dialogOpeners().dialog(c.opener), made_.back().data()) << "not the newest one held";
    if (c.refusal) {
        ASSERT_TRUE(waitFor([&] { return boxes.texts().size() == 2; }, 2s));
        EXPECT_EQ(boxes.texts().value(0), QString::fromUtf8(c.refusal));
    } else {
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
    for (const QPointer<StandInDialog> &dialog : made_) {
        if (dialog && !dialog->parentWidget())
            delete dialog.data();
    }
}

// For the two rows refused to the audience made_ stays empty, so their parent and modality columns
// are not looked at. The chairman's rows for the same entries show that the role alone makes the
// difference.
INSTANTIATE_TEST_SUITE_P(
    Openers, OpenerRules,
    ::testing::Values(
        OpenerCase{"notes_twice_is_one", "个人笔记", Opener::NoteDialog, false, 1, 1, true, false, nullptr},
        OpenerCase{"video_settings_new_not_modal", "视频设置", Opener::VideoSetting, false, 2, 2, true, false, nullptr},
        OpenerCase{"room_parameters_new_without_parent", "会议参数设置", Opener::RoomSetting, false, 2, 2, false, true,
                   nullptr},
        OpenerCase{"vote_manager_refused_to_audience", "投票管理", Opener::VoteManager, false, 0, 0, false, true,
                   "主席才有管理投票和发布投票权限"},
        OpenerCase{"vote_manager_kept_for_chairman", "投票管理", Opener::VoteManager, true, 1, 1, false, true, nullptr},
        OpenerCase{"voting_kept_modal_without_parent", "在线投票", Opener::Voting, false, 1, 1, false, true, nullptr},
        OpenerCase{"sign_in_refused_to_audience", "会议签到", Opener::Sign, false, 0, 0, true, true,
                   "主席才具有发起签到权限"},
        OpenerCase{"sign_in_kept_for_chairman", "会议签到", Opener::Sign, true, 1, 1, true, true, nullptr},
        OpenerCase{"more_messages_new_modal", "历史消息", Opener::MoreMsg, false, 2, 2, true, true, nullptr},
        OpenerCase{"packet_loss_kept", "数据传输率统计", Opener::LostPacket, false, 1, 1, true, false, nullptr},
        OpenerCase{"network_camera_run_and_discarded", "监控摄像机设置", Opener::OnvifSetting, false, 2, 0, false, true,
                   nullptr}),
    [](const ::testing::TestParamInfo<OpenerCase> &info) { return std::string(info.param.name); });

TEST_F(OpenerTest, EveryDialogEntryIsUsable)
{
    // Every dialog of the menus exists in this build.
    open(false);
    // The role is an ordinary member's, yet entries reserved for the chairman are enabled as well:
    // their refusal comes on triggering, not by greying them out.
    for (const char *text : {"修改密码", "关于软件", "公司网址", "历史消息", "会议参数设置", "系统权限设置", "会议室设置",
                             "个人笔记", "会议管理", "投票管理", "在线投票", "会议签到", "视频设置", "监控摄像机设置",
                             "音频设置", "视频轮巡", "视频非同步切换", "点对点视频连线", "数据传输率统计", "文件共享"}) {
        QAction *action = entry(QString::fromUtf8(text));
        ASSERT_NE(action, nullptr) << text;
        EXPECT_TRUE(action->isEnabled()) << text;
    }
}

TEST_F(OpenerTest, PasswordDialogIsNewEachTimeAndAnswersGoToTheNewest)
{
    open(false);
    entry(QStringLiteral("修改密码"))->trigger();
    QPointer<QDialog> first = window_->dialogOpeners().dialog(Opener::AlterPassWord);
    entry(QStringLiteral("修改密码"))->trigger();
    QPointer<QDialog> second = window_->dialogOpeners().dialog(Opener::AlterPassWord);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(second->isModal());
    EXPECT_EQ(second->parentWidget(), window_.get());
    // The first one going leaves the road to the second.
    first->close();
    // Closing schedules the deletion as a posted event, which is not delivered by itself while no
    // event loop runs; sending it here gives the null check below its meaning.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The receiver now belongs to the second dialog. Were the first one's end to clear it
    // regardless of who holds it, answers to the dialog still open would be lost.
    EXPECT_TRUE(zembrica->dialogReceivers().passwordDialog.exists());
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(zembrica->dialogReceivers().passwordDialog.exists());
}

TEST_F(OpenerTest, AcceptedManagementLoginOpensOneKeptAdministrationWindow)
{
    open(false);
    entry(QStringLiteral("会议管理"))->trigger();
    QDialog *login = window_->dialogOpeners().dialog(Opener::ConferenceManager);
    ASSERT_NE(login, nullptr);
    EXPECT_STREQ(login->metaObject()->className(), "EnterPWDialog");
    EXPECT_EQ(login->parentWidget(), nullptr);
    EXPECT_FALSE(login->isModal());
    entry(QStringLiteral("会议管理"))->trigger();
    EXPECT_EQ(window_->dialogOpeners().dialog(Opener::ConferenceManager), login) << "kept, not made again";

    EXPECT_EQ(window_->administrationWindow(), nullptr);
    // An accepted login is two messages: one tells the login dialog, the other asks the window to
    // open the administration. The second is posted, so the test waits with the event loop running
    // before it looks.
    ASSERT_TRUE(zembrica->dialogReceivers().enterPWDialog.post(ZEvent::ManagementAccepted));
    ASSERT_TRUE(zembrica->postToMainWindow(ZEvent::OpenAdministration));
    ASSERT_TRUE(waitFor([&] { return window_->administrationWindow() != nullptr; }));
    QPointer<QDialog> administration = window_->administrationWindow();
    EXPECT_STREQ(administration->metaObject()->className(), "TabDialog");
    EXPECT_EQ(administration->parentWidget(), nullptr);
    EXPECT_TRUE(administration->isVisible());
    EXPECT_TRUE(waitFor([&] { return !login->isVisible(); }));

    // Closed and accepted again: the same window comes back.
    administration->close();
    ASSERT_TRUE(zembrica->postToMainWindow(ZEvent::OpenAdministration));
    ASSERT_TRUE(waitFor([&] { return administration->isVisible(); }));
    EXPECT_EQ(window_->administrationWindow(), administration.data());
    // Having no parent, the administration window is not freed by the widget tree; the meeting
    // window must take it along itself. TearDown() then finds window_ already null.
    window_.reset();
    EXPECT_TRUE(administration.isNull());
}

TEST_F(OpenerTest, AboutRunsModallyAndIsGoneAfterwards)
{
    open(false);
    RunningDialogCloser closer;
    entry(QStringLiteral("关于软件"))->trigger();
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("aboutDialog")});
    EXPECT_EQ(window_->dialogOpeners().dialog(Opener::About), nullptr);
}

TEST_F(OpenerTest, NetworkCameraDialogIsWindowModalWithTheOnScreenKeyboard)
{
    open(false);
    standIn(Opener::OnvifSetting);
    RunningDialogCloser closer;
    // The value at each opening decides: 1 gives a window-modal run, 0 an application-modal one.
    // Each call returns after its dialog was closed, so modalities[0] belongs to the first call
    // and modalities[1] to the second.
    zembrica->streamSettings().isInput = 1;
    window_->OpenOnvifSetting();
    zembrica->streamSettings().isInput = 0;
    window_->OpenOnvifSetting();
    ASSERT_EQ(closer.modalities.size(), 2u);
    EXPECT_EQ(closer.modalities[0], Qt::WindowModal);
    EXPECT_EQ(closer.modalities[1], Qt::ApplicationModal);
}

TEST_F(OpenerTest, RoomSettingsAskForTheDepartmentsThenTheRoomsContent)
{
    open(true);
    // Set after open(), so the name is taken when the request is made. Its 18 characters need 36
    // bytes in GBK; cut to 30, the first 15 remain and the last three drop out.
    zembrica->setRoomName(QStringLiteral("一个名字很长很长很长很长很长的会议室"));
    standIn(Opener::ConfSetting);
    entry(QStringLiteral("会议室设置"))->trigger();
    const std::vector<SentFrames::Frame> sent = sent_.all();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, Wire::DepartmentList);
    EXPECT_TRUE(sent[0].payload.isEmpty());
    EXPECT_EQ(sent[1].type, Wire::ConferenceContent);
    // The room name as GBK, cut to 30 bytes at a character boundary; the content empty.
    const QByteArray name = GbkText::fromUnicode(QStringLiteral("一个名字很长很长很长很长很长的"));
    // Checks the expected value itself: 15 characters of two bytes each. The closing quote in the
    // search below then proves that the name ends right there.
    ASSERT_EQ(name.size(), 30);
    EXPECT_TRUE(sent[1].payload.contains("roomName=\"" + name + "\"")) << sent[1].payload.toStdString();
}

// Receives addresses in place of the desktop. QDesktopServices calls a handler by its slot name
// through the meta-object, hence Q_OBJECT, the public slot and the moc include at the end.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

struct WebCase {
    const char *name;
    const char *setting;
    bool opens;
};

class WebSite : public OpenerTest, public ::testing::WithParamInterface<WebCase>
{
};

TEST_P(WebSite, OpensOnlyAConfiguredWebPage)
{
    Config config;
    config.Set(QStringLiteral("webUrl"), QString::fromUtf8(GetParam().setting));
    open(false);
    UrlCatcher catcher;
    // All four schemes are caught, though two must not open: a local file or mail address passed
    // on by mistake then shows up in catcher.opened and starts no program.
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    ModalWatcher boxes;
    entry(QStringLiteral("公司网址"))->trigger();
    if (GetParam().opens) {
        ASSERT_EQ(catcher.opened.size(), 1);
        EXPECT_EQ(catcher.opened.front().toString(), QString::fromUtf8(GetParam().setting));
    } else {
        EXPECT_TRUE(catcher.opened.isEmpty());
        EXPECT_TRUE(waitFor([&] { return boxes.texts() == QStringList{QStringLiteral("没有设置公司网址")}; }, 2s));
    }
    for (const char *scheme : {"http", "https", "file", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The local file and the mail address are settings with another scheme; both must end in the
// notice that no address is set, with nothing opened.
INSTANTIATE_TEST_SUITE_P(
    Settings, WebSite,
    ::testing::Values(WebCase{"web_address", "https://www.example.com/zembrica", true},
                      WebCase{"plain_http", "http://example.com", true}, WebCase{"unset", "", false},
                      WebCase{"local_file", "file:///etc/passwd", false},
                      WebCase{"other_handler", "mailto:someone@example.com", false}),
    [](const ::testing::TestParamInfo<WebCase> &info) { return std::string(info.param.name); });

} // namespace

#include "test_mainwindow_dialogs.moc"
