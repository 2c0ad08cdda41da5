// The in-room dialogs opened from the meeting window's menus: room
// parameters (message 43 and the mode menu's ticks), the own stream
// switches (message 61, notices, the camera and microphone), personal notes
// (90 and 91) and the room's conference content (56, 57, 58).
#include "confsettingdialog.h"
#include "config.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "menuentry.h"
#include "modalwatcher.h"
#include "notedialog.h"
#include "sentframes.h"
#include "systemsettingdlg.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Opens the dialogs through the menu entries or, for the stream switches, directly with replaced
// microphone and camera controls, and compares what is sent, shown and stored. Server answers are
// fed in through DealTCPData and reach a dialog later, so the tests wait for them; outgoing frames
// are recorded and cleared before the step under test. The session in zembrica is shared state
// that the dialogs read and change. Role and room are set before the window is made, since it
// already sends messages as it starts.
QByteArray gbk(const QString &text)
{
    return GbkText::fromUnicode(text);
}

// For literals in UTF-8; a plain char pointer must not be taken for bytes that are already GBK.
QByteArray gbk(const char *utf8)
{
    return gbk(QString::fromUtf8(utf8));
}

// The value of an attribute in a document the client sent.
QByteArray attribute(const QByteArray &document, const char *name)
{
    // The blank in front keeps a short name from matching the end of a longer one, as Name would
    // in roomName.
    const QByteArray key = QByteArray(" ") + name + "=\"";
    const int start = document.indexOf(key);
    // A marker instead of an empty result, so an attribute that was not sent differs from one sent
    // empty.
    if (start < 0)
        return "<absent>";
    const int from = start + key.size();
    // Ends at the next quote, which works because quotes inside a value are sent as &quot;. The
    // value is returned still escaped.
    return document.mid(from, document.indexOf('"', from) - from);
}

// Whether the dialog is gone once the deletions it asked for are done.
template <typename Dialog>
bool gone(const QPointer<Dialog> &dialog)
{
    return waitFor(
        [&] {
            // Deletions asked for with deleteLater() wait for an event loop. The test runs none,
            // and processEvents() alone does not carry them out, so they are sent here.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        },
        2s);
}

void deliver(int type, const QByteArray &payload)
{
    // DealTCPData takes a pointer to writable bytes. data() on the copy detaches it, so the
    // caller's payload stays as it was.
    QByteArray copy = payload;
    zembrica->DealTCPData(copy.data(), copy.size(), static_cast<char>(type));
}

// Base of the dialog tests: a session for 张三 in room 5. The window is not made in SetUp but by
// open(), so a test can first set the flags the window should start with.
class InRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().roomId = 5;
    }
    void TearDown() override { window_.reset(); }

    // The role is set before the window exists. Frames sent while it starts are thrown away, so
    // later counts cover just the test's own steps.
    MainWindow *open(bool chairman)
    {
        zembrica->roomState().chairman = chairman ? 1 : 0;
        window_ = makePublishedWindow();
        // What the window told the room of its own streams as it started.
        sent_.clear();
        return window_.get();
    }
    // The ASSERTs leave only this function: the test is marked as failed but goes on. A disabled
    // entry has to be caught here, since triggering it does nothing.
    void trigger(const char *text)
    {
        QAction *action = findMenuEntry(window_->menuBar()->actions(), QString::fromUtf8(text));
        ASSERT_NE(action, nullptr) << text;
        ASSERT_TRUE(action->isEnabled()) << text;
        action->trigger();
    }
    // A null dialog or an unknown name is reported by name and gives null; most callers then use
    // the pointer at once.
    template <typename Widget>
    Widget *child(QDialog *dialog, const char *name)
    {
        Widget *widget = dialog ? dialog->findChild<Widget *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Searches the whole notice area, so a notice from an earlier step with the same text also
    // counts.
    bool noticed(const QString &text)
    {
        return waitFor([&] { return window_->chat().noticeArea()->toPlainText().contains(text); }, 2s);
    }
    // Notices are posted as they are made: delivered, they are there or not.
    bool noticedAtOnce(const QString &text)
    {
        QCoreApplication::sendPostedEvents();
        return window_->chat().noticeArea()->toPlainText().contains(text);
    }

    TestFolders folders_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
};

// ---------------------------------------------------------------------------
// Room parameters

struct RoomModeCase {
    const char *name;
    bool chairman;
    const char *answer;
    const char *mode;      // radio button to tick
    const char *recording; // radio button to tick
    const char *sound;     // radio button to tick
    // How many go out: 0 or 1.
    int sent;              // messages 43
    int modeAfter;         // the session's room mode flag
    bool refused;          // "主席才有此权限" shown
};

// Each case runs with a session and window of its own, because SetUp and TearDown surround every
// parameter.
class RoomModes : public InRoomTest, public ::testing::WithParamInterface<RoomModeCase>
{
};

TEST_P(RoomModes, AnswerAndRoleDecideMessage43AndTheMenuTicks)
{
    const RoomModeCase &c = GetParam();
    // Free mode, recording allowed, sound off: this is what the ticks on radioButton_2, _3 and _6
    // checked below stand for.
    zembrica->roomState().roomMode = 0;
    zembrica->roomState().recordingPermission = 1;
    zembrica->roomState().chatSound = 0;
    open(c.chairman);
    trigger("会议参数设置");
    QPointer<QDialog> dialog = window_->dialogOpeners().dialog(Opener::RoomSetting);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->size(), QSize(413, 384));
    // Ticked from the session.
    EXPECT_TRUE(child<QRadioButton>(dialog, "radioButton_2")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "radioButton_3")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "radioButton_6")->isChecked());
    // One button of each pair is ticked; ticking a radio button takes the tick from the other one
    // of its group.
    for (const char *button : {c.mode, c.recording, c.sound})
        child<QRadioButton>(dialog, button)->setChecked(true);

    // Answers every box with the same button, so with "确定" a member confirms the question and then
    // the refusal as well.
    ModalWatcher boxes(QString::fromUtf8(c.answer));
    child<QPushButton>(dialog, "pushButton")->click();
    // A member gets the question too. The refusal comes only after he confirms, so on cancel just
    // one box is expected.
    QStringList expected{QStringLiteral("是否确定修改会议室参数")};
    if (c.refused)
        expected << QStringLiteral("主席才有此权限");
    EXPECT_TRUE(waitFor([&] { return boxes.texts() == expected; }, 2s)) << boxes.texts().join('|').toStdString();
    // The dialog goes in every case.
    EXPECT_TRUE(gone(dialog));

    const auto frames = sent_.ofType(Wire::RoomModeChange);
    // ASSERT, because the frame is read by index afterwards.
    ASSERT_EQ(static_cast<int>(frames.size()), c.sent);
    if (c.sent) {
        const auto message = Wire::readRecord<CControlMessage>(frames[0].payload.constData(), frames[0].payload.size());
        EXPECT_EQ(message.byte3, c.modeAfter);
        // radioButton_3 allows recording and radioButton_5 turns the sound on; both flags are
        // worked out from the button the case ticked.
        EXPECT_EQ(message.recordingPermission, std::string(c.recording) == "radioButton_3" ? 1 : 0);
        EXPECT_EQ(message.chatSound, std::string(c.sound) == "radioButton_5" ? 1 : 0);
        EXPECT_EQ(message.roomId, 5);
        EXPECT_EQ(GbkText::readField(message.secondName, Wire::kNameSize), gbk("张三"));
    }
    // The session holds the new mode without any answer from the server; after a refusal or a
    // cancel it is still 0.
    EXPECT_EQ(zembrica->roomState().roomMode.load(), c.modeAfter);
    const bool chairmanControl = c.modeAfter != 0;
    // The two ticks must be exact opposites, so both entries ticked or both empty also fails.
    EXPECT_TRUE(waitFor(
        [&] {
            return window_->chairmanModeAction()->isChecked() == chairmanControl
                   && window_->freeModeAction()->isChecked() == !chairmanControl;
        },
        2s));
    // The chairman's own status bar shows the mode he chose.
    EXPECT_EQ(window_->meetingStatus().label(MeetingStatusBar::Field::RoomMode)->text(), chairmanControl ? QStringLiteral("主席控制模式") : QStringLiteral("自由模式"));
}

// Confirming without a change still sends one message. The member picks chairman control in his
// cases, and the mode stays free all the same.
INSTANTIATE_TEST_SUITE_P(
    Dialog, RoomModes,
    ::testing::Values(
        RoomModeCase{"chairman_sets_chairman_control", true, "确定", "radioButton", "radioButton_4", "radioButton_5", 1,
                     1, false},
        RoomModeCase{"chairman_confirms_unchanged", true, "确定", "radioButton_2", "radioButton_3", "radioButton_6", 1,
                     0, false},
        RoomModeCase{"chairman_cancels", true, "取消", "radioButton", "radioButton_4", "radioButton_5", 0, 0, false},
        RoomModeCase{"member_is_refused", false, "确定", "radioButton", "radioButton_3", "radioButton_6", 0, 0, true},
        RoomModeCase{"member_cancels", false, "取消", "radioButton", "radioButton_3", "radioButton_6", 0, 0, false}),
    [](const ::testing::TestParamInfo<RoomModeCase> &info) { return std::string(info.param.name); });

// The mode menu: either entry asks the chairman to change the mode; "否"
// sends nothing and leaves the mode and its ticks.
struct MenuModeCase {
    const char *name;
    bool chairman;
    // 0 is free mode, 1 chairman control. Each case asks for the other one.
    int modeBefore;
    const char *entry;
    const char *answer;
    const char *box;   // the box's text
    const char *title; // the box's title
    int modeAfter;     // also what message 43 carries when one is sent
    bool sent;
};

class MenuModes : public InRoomTest, public ::testing::WithParamInterface<MenuModeCase>
{
};

TEST_P(MenuModes, TheQuestionDecidesAndNoSendsNothing)
{
    const MenuModeCase &c = GetParam();
    // Recording off and sound on are no part of the question; they are set to see that the message
    // carries the stored values along.
    zembrica->roomState().roomMode = c.modeBefore;
    zembrica->roomState().recordingPermission = 0;
    zembrica->roomState().chatSound = 1;
    open(c.chairman);
    ModalWatcher boxes(QString::fromUtf8(c.answer));
    trigger(c.entry);
    // The entry needs a wait here, after which exactly one box may have appeared, be it the
    // question or the refusal.
    EXPECT_TRUE(waitFor([&] { return boxes.texts().size() == 1; }, 2s));
    // value(0) gives an empty string when no box came, so the test fails instead of reading past
    // the end.
    EXPECT_EQ(boxes.texts().value(0), QString::fromUtf8(c.box));
    EXPECT_EQ(boxes.titles().value(0), QString::fromUtf8(c.title));

    const auto frames = sent_.ofType(Wire::RoomModeChange);
    ASSERT_EQ(frames.size(), c.sent ? 1u : 0u);
    if (c.sent) {
        const auto message = Wire::readRecord<CControlMessage>(frames[0].payload.constData(), frames[0].payload.size());
        EXPECT_EQ(message.byte3, c.modeAfter);
        EXPECT_EQ(message.recordingPermission, 0) << "the stored parameters go with it";
        EXPECT_EQ(message.chatSound, 1);
        EXPECT_EQ(message.roomId, 5);
    }
    EXPECT_EQ(zembrica->roomState().roomMode.load(), c.modeAfter);
    // The ticks show the mode, whatever the click on the entry did to them.
    EXPECT_EQ(window_->chairmanModeAction()->isChecked(), c.modeAfter != 0);
    EXPECT_EQ(window_->freeModeAction()->isChecked(), c.modeAfter == 0);
    EXPECT_EQ(window_->meetingStatus().label(MeetingStatusBar::Field::RoomMode)->text(), c.modeAfter ? QStringLiteral("主席控制模式") : QStringLiteral("自由模式"));
}

// Unlike in the parameter dialog, a member is refused straight away: his one box is the refusal,
// closed with "OK".
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuModes,
    ::testing::Values(
        MenuModeCase{"no_in_free_mode_sends_nothing", true, 0, "主席控制模式", "否", "是否改变成主席控制模式",
                     "是否改变会议模式", 0, false},
        MenuModeCase{"yes_in_free_mode_sends_chairman_control", true, 0, "主席控制模式", "是",
                     "是否改变成主席控制模式", "是否改变会议模式", 1, true},
        MenuModeCase{"no_in_chairman_control_sends_nothing", true, 1, "自由模式", "否", "是否改变成自由模式",
                     "是否改变会议模式", 1, false},
        MenuModeCase{"yes_in_chairman_control_sends_free_mode", true, 1, "自由模式", "是", "是否改变成自由模式",
                     "是否改变会议模式", 0, true},
        MenuModeCase{"member_is_refused", false, 0, "主席控制模式", "OK", "主席才有此权限", "提示", 0, false}),
    [](const ::testing::TestParamInfo<MenuModeCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Own stream switches

struct Announcement {
    // 0 camera, 1 microphone, 2 screen, 3 document, as the cases below pair them with the combo
    // boxes.
    int kind;
    // 1 when the stream is allowed, 0 when it is forbidden.
    int has;
    bool toOwnName; // else to the room
};

// One change of one combo box: the state before it, the answer to the question, and all that has
// to follow from it. Zero counts and an empty list are expectations too.
struct SwitchCase {
    const char *name;
    const char *combo;
    int index;           // 0 "打开", 1 "禁止"
    const char *answer;  // to the question ("是"/"否")
    // Set after the dialog was built, so it may disagree with what the combo box shows.
    bool micOn;          // the session's microphone before
    bool micAvailable;   // a microphone could be opened
    bool cameraOpen;     // before
    bool cameraOpens;    // what opening the camera gives
    int toggles;         // microphone switched
    int cameraCloses;
    int cameraOpenings;
    // In the order of sending: first to the room, then to the own name.
    std::vector<Announcement> announced;
    const char *notice;  // nullptr: none of this dialog
    // A declined question puts the box back to 0; otherwise the chosen entry stays, even if the
    // camera did not open.
    int comboAfter;
};

class StreamSwitches : public InRoomTest, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(StreamSwitches, SendTheAnnouncementsAndNotices)
{
    const SwitchCase &c = GetParam();
    open(false);
    // Each switch starts at the other choice.
    zembrica->streamSettings().sendAudio = c.index == 0 ? 0 : 1;
    zembrica->meeting().isAudioOpen = c.micAvailable;
    zembrica->meeting().isVideoOpen = c.cameraOpen;
    // A combo box reports a change only if the index really changes. Were the flags already at the
    // wanted choice, setCurrentIndex below would do nothing.
    zembrica->meeting().stopSendingCamera = c.index == 0 ? 1 : 0;
    zembrica->meeting().stopSendingScreen = c.index == 0 ? 1 : 0;
    zembrica->meeting().stopSendingDocument = c.index == 0 ? 1 : 0;

    int toggles = 0, closes = 0, openings = 0;
    CameraRequest requested;
    OwnStreamControls controls;
    // Replaces the window's microphone switch. It flips sendAudio as well as counting, so the
    // dialog finds the new state after its call.
    controls.toggleMicrophone = [&] {
        ++toggles;
        zembrica->streamSettings().sendAudio = zembrica->streamSettings().sendAudio ? 0 : 1;
    };
    controls.closeCamera = [&] { ++closes; };
    // Returns the case's result in place of a real camera.
    controls.openCamera = [&](const CameraRequest &request) {
        ++openings;
        requested = request;
        return c.cameraOpens;
    };
    controls.localPicture = window_->localVideoLabel();
    // Built on the stack with these controls instead of through the menu. It is destroyed at the
    // end of the test, before TearDown destroys its parent window.
    SystemSettingDlg dialog(OwnStreamSession::of(*zembrica), controls, window_.get());
    EXPECT_EQ(dialog.size(), QSize(476, 196));
    QComboBox *combo = child<QComboBox>(&dialog, c.combo);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), c.index == 0 ? 1 : 0);
    // From here the microphone may differ from the box. In microphone_already_off_forbidden the
    // box shows "打开" while the sound is off: nothing is toggled, yet both messages go out.
    zembrica->streamSettings().sendAudio = c.micOn ? 1 : 0;

    ModalWatcher boxes(QString::fromUtf8(c.answer));
    // The question is asked and answered inside this call, so the results can be checked right
    // after it.
    combo->setCurrentIndex(c.index);
    EXPECT_EQ(combo->currentIndex(), c.comboAfter);
    EXPECT_EQ(toggles, c.toggles);
    EXPECT_EQ(closes, c.cameraCloses);
    EXPECT_EQ(openings, c.cameraOpenings);

    const auto frames = sent_.ofType(Wire::StreamAnnouncement);
    // ASSERT, because the loop uses one index for both lists.
    ASSERT_EQ(frames.size(), c.announced.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto message = Wire::readRecord<CControlMessage>(frames[i].payload.constData(), frames[i].payload.size());
        EXPECT_EQ(message.byte1, c.announced[i].kind) << i;
        EXPECT_EQ(message.byte3, c.announced[i].has) << i;
        EXPECT_EQ(message.roomId, 5);
        EXPECT_EQ(GbkText::readField(message.secondName, Wire::kNameSize), gbk("张三"));
        // An empty first name addresses the room, and the own name addresses the user himself. The
        // second name is the sender in both.
        EXPECT_EQ(GbkText::readField(message.firstName, Wire::kNameSize),
                  c.announced[i].toOwnName ? gbk("张三") : QByteArray())
            << i;
    }
    if (c.notice)
        EXPECT_TRUE(noticed(QString::fromUtf8(c.notice)));
    else
        EXPECT_FALSE(noticedAtOnce(QStringLiteral("权限")));
}

const std::vector<Announcement> kMicOff{{1, 0, false}, {1, 0, true}};
const std::vector<Announcement> kMicOn{{1, 1, false}, {1, 1, true}};

// Cases that are easy to get wrong: forbidding the camera is announced to the room alone; a camera
// that fails, or was open before, is announced to nobody but still noticed; a microphone without a
// device is toggled but not announced.
INSTANTIATE_TEST_SUITE_P(
    Dialog, StreamSwitches,
    ::testing::Values(
        SwitchCase{"microphone_forbidden", "systemCloseAudioComboBox", 1, "是", true, true, false, false, 1, 0, 0,
                   kMicOff, nullptr, 1},
        SwitchCase{"microphone_already_off_forbidden", "systemCloseAudioComboBox", 1, "是", false, true, false, false,
                   0, 0, 0, kMicOff, nullptr, 1},
        SwitchCase{"microphone_question_declined", "systemCloseAudioComboBox", 1, "否", true, true, false, false, 0, 0,
                   0, {}, nullptr, 0},
        SwitchCase{"microphone_allowed", "systemCloseAudioComboBox", 0, "是", false, true, false, false, 1, 0, 0,
                   kMicOn, nullptr, 0},
        SwitchCase{"microphone_allowed_without_device", "systemCloseAudioComboBox", 0, "是", false, false, false,
                   false, 1, 0, 0, {}, nullptr, 0},
        SwitchCase{"screen_forbidden", "systemCloseScreenComboBox", 1, "是", true, true, false, false, 0, 0, 0,
                   {{2, 0, false}, {2, 0, true}}, "提示：已经禁止屏幕共享权限 ", 1},
        SwitchCase{"screen_question_declined", "systemCloseScreenComboBox", 1, "否", true, true, false, false, 0, 0, 0,
                   {}, nullptr, 0},
        SwitchCase{"screen_allowed", "systemCloseScreenComboBox", 0, "是", true, true, false, false, 0, 0, 0,
                   {{2, 1, false}, {2, 1, true}}, "提示：已经打开屏幕共享权限 ", 0},
        SwitchCase{"document_forbidden", "systemCloseFileComboBox", 1, "是", true, true, false, false, 0, 0, 0,
                   {{3, 0, false}, {3, 0, true}}, "提示：已经禁止文档共享权限 ", 1},
        SwitchCase{"document_allowed", "systemCloseFileComboBox", 0, "是", true, true, false, false, 0, 0, 0,
                   {{3, 1, false}, {3, 1, true}}, "提示：已经打开文档共享权限 ", 0},
        SwitchCase{"camera_forbidden", "systemCloseVideoComboBox", 1, "是", true, true, true, false, 0, 1, 0,
                   {{0, 0, false}}, "提示：已经禁止摄像头权限 ", 1},
        SwitchCase{"camera_question_declined", "systemCloseVideoComboBox", 1, "否", true, true, true, false, 0, 0, 0,
                   {}, nullptr, 0},
        SwitchCase{"camera_allowed_and_opens", "systemCloseVideoComboBox", 0, "是", true, true, false, true, 0, 0, 1,
                   {{0, 1, false}, {0, 1, true}}, "提示：已经打开摄像头权限", 0},
        SwitchCase{"camera_allowed_but_fails", "systemCloseVideoComboBox", 0, "是", true, true, false, false, 0, 0, 1,
                   {}, "提示：已经打开摄像头权限", 0},
        SwitchCase{"camera_allowed_while_open", "systemCloseVideoComboBox", 0, "是", true, true, true, true, 0, 0, 1,
                   {}, "提示：已经打开摄像头权限", 0}),
    [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

TEST_F(InRoomTest, ForbiddenCameraMarksTheOwnNameWithoutVideoOnce)
{
    open(false);
    zembrica->meeting().isVideoOpen = true;
    OwnStreamControls controls;
    bool opens = true;
    // Reads opens by reference, so the test can let a later opening fail. closeCamera stays unset,
    // and the dialog has to switch the camera off without it.
    controls.openCamera = [&](const CameraRequest &) { return opens; };
    controls.localPicture = window_->localVideoLabel();
    SystemSettingDlg dialog(OwnStreamSession::of(*zembrica), controls, window_.get());
    QComboBox *camera = child<QComboBox>(&dialog, "systemCloseVideoComboBox");
    ModalWatcher boxes(QStringLiteral("是"));
    // A copy of the name kept for the whole test, so that data() stays valid in the checks below.
    const Wire::NameField own = zembrica->ownName();

    camera->setCurrentIndex(1);
    EXPECT_EQ(zembrica->meeting().stopSendingCamera.load(), 1);
    EXPECT_FALSE(zembrica->meeting().isVideoOpen.load());
    EXPECT_TRUE(zembrica->isHasNoVideo(own.data()));
    // While the camera is off Qt may paint the label. Once it is open the label's updates are
    // disabled, as checked further down.
    EXPECT_TRUE(window_->localVideoLabel()->updatesEnabled());
    camera->setCurrentIndex(0);
    camera->setCurrentIndex(1);
    // Off, on and off again leaves one entry: the name is neither doubled nor lost.
    EXPECT_EQ(zembrica->playLists().size(NameList::NoVideo), 1u);
    // Opened again: the name leaves the list and the camera draws itself.
    camera->setCurrentIndex(0);
    EXPECT_FALSE(zembrica->isHasNoVideo(own.data()));
    EXPECT_EQ(zembrica->meeting().stopSendingCamera.load(), 0);
    EXPECT_FALSE(window_->localVideoLabel()->updatesEnabled());
    // Not opened: the name stays listed.
    camera->setCurrentIndex(1);
    // From now on opening fails, so choosing "打开" must not take the name off the list.
    opens = false;
    camera->setCurrentIndex(0);
    EXPECT_TRUE(zembrica->isHasNoVideo(own.data()));
}

TEST_F(InRoomTest, SwitchesOpenFromTheMenuShowingTheFlags)
{
    open(false);
    // Changed after the window was made and before the dialog is opened: the dialog has to read
    // the flags when it is shown.
    zembrica->streamSettings().sendAudio = 0;
    zembrica->meeting().stopSendingScreen = 1;
    trigger("系统权限设置");
    QPointer<QDialog> dialog = window_->dialogOpeners().dialog(Opener::SystemSetting);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(child<QComboBox>(dialog, "systemCloseAudioComboBox")->currentText(), QStringLiteral("禁止"));
    EXPECT_EQ(child<QComboBox>(dialog, "systemCloseScreenComboBox")->currentText(), QStringLiteral("禁止"));
    EXPECT_EQ(child<QComboBox>(dialog, "systemCloseVideoComboBox")->currentText(), QStringLiteral("打开"));
    // Nobody has set this flag: opening the dialog derives it from sendAudio, which is 0.
    EXPECT_EQ(zembrica->meeting().stopSendingMicrophone.load(), 1);
    child<QPushButton>(dialog, "pushButton")->click();
    // Merely hidden: the next opening must bring back the same object, which the pointer
    // comparison below checks.
    EXPECT_FALSE(dialog->isVisible());
    // Shown again with the flags of now, and nothing sent by the showing.
    zembrica->streamSettings().sendAudio = 1;
    zembrica->meeting().stopSendingScreen = 0;
    trigger("系统权限设置");
    EXPECT_EQ(window_->dialogOpeners().dialog(Opener::SystemSetting), dialog.data());
    EXPECT_EQ(child<QComboBox>(dialog, "systemCloseAudioComboBox")->currentText(), QStringLiteral("打开"));
    EXPECT_EQ(child<QComboBox>(dialog, "systemCloseScreenComboBox")->currentText(), QStringLiteral("打开"));
    // Filling the boxes from the flags changes their index. That must not count as a choice by the
    // user, or showing the dialog would announce streams.
    EXPECT_TRUE(sent_.all().empty());
}

TEST_F(InRoomTest, TheMicrophoneSwitchTurnsTheWindowsMicrophoneOffAndOn)
{
    open(false);
    zembrica->streamSettings().sendAudio = 1;
    // Says that a microphone could be opened; without one, switching it on would announce nothing
    // and the count at the end would not be reached.
    zembrica->meeting().isAudioOpen = true;
    trigger("系统权限设置");
    QDialog *dialog = window_->dialogOpeners().dialog(Opener::SystemSetting);
    // This time with the window's own controls, so the real switching and its notices are covered.
    auto *microphone = child<QComboBox>(dialog, "systemCloseAudioComboBox");
    ModalWatcher boxes(QStringLiteral("是"));
    microphone->setCurrentIndex(1);
    EXPECT_EQ(zembrica->streamSettings().sendAudio.load(), 0);
    EXPECT_EQ(zembrica->meeting().stopSendingMicrophone.load(), 1);
    EXPECT_TRUE(noticed(QStringLiteral("提示：已经关闭本地麦克风的采集 ")));
    microphone->setCurrentIndex(0);
    EXPECT_EQ(zembrica->streamSettings().sendAudio.load(), 1);
    EXPECT_EQ(zembrica->meeting().stopSendingMicrophone.load(), 0);
    EXPECT_TRUE(noticed(QStringLiteral("提示：已经打开本地麦克风的采集 ")));
    // Two for switching off and two for switching on: one to the room and one to the own name each
    // time.
    EXPECT_EQ(sent_.ofType(Wire::StreamAnnouncement).size(), 4u);
}

// The stored texts and the request read from them. A null text leaves its key unset, which is not
// the same as storing an empty one.
struct CameraSettingsCase {
    const char *name;
    const char *quality, *size, *rate, *camera;
    int level, width, height, fps, index;
};

class CameraSettings : public InRoomTest, public ::testing::WithParamInterface<CameraSettingsCase>
{
};

TEST_P(CameraSettings, ReadAsTheSwitchReopensTheCamera)
{
    const CameraSettingsCase &c = GetParam();
    {
        // The block ends the writing Config before another one is made for reading.
        Config config;
        // make_pair turns each literal into a plain pointer, so all four pairs have the same type
        // and the braces can form one list.
        for (const auto &entry : {std::make_pair("quality", c.quality), std::make_pair("fb", c.size),
                                  std::make_pair("fs", c.rate), std::make_pair("videoID", c.camera)}) {
            if (entry.second)
                config.Set(QString::fromLatin1(entry.first), QString::fromUtf8(entry.second));
        }
    }
    const CameraRequest request = CameraRequest::fromConfig(Config());
    EXPECT_EQ(request.level, c.level);
    EXPECT_EQ(request.width, c.width);
    EXPECT_EQ(request.height, c.height);
    EXPECT_EQ(request.fps, c.fps);
    EXPECT_EQ(request.index, c.index);
}

// Quality gives level 3, 4 or 5, and an unknown text 4. A size that is not set means 352x288, but
// an unknown one 1920x1080. An empty rate falls back to 20 and an empty camera to 0.
INSTANTIATE_TEST_SUITE_P(
    Dialog, CameraSettings,
    ::testing::Values(CameraSettingsCase{"nothing_set", nullptr, nullptr, nullptr, nullptr, 4, 352, 288, 20, 0},
                      CameraSettingsCase{"high", "高质量", "640*480", "25", "1", 3, 640, 480, 25, 1},
                      CameraSettingsCase{"low", "低质量", "1280*720", "15", "0", 5, 1280, 720, 15, 0},
                      CameraSettingsCase{"medium", "中质量", "720*576", "", "", 4, 720, 576, 20, 0},
                      CameraSettingsCase{"unknown_texts", "最好", "800*600", "30", "2", 4, 1920, 1080, 30, 2}),
    [](const ::testing::TestParamInfo<CameraSettingsCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Personal notes

QByteArray noteDocument(const std::vector<QByteArray> &contents)
{
    QByteArray text = "<Note>\r\n";
    // The content goes in as it is, so callers have to escape markup themselves. With no contents
    // just the bare root element is left.
    for (const QByteArray &content : contents)
        text += "<NoteNode roomID=\"5\" userName=\"" + gbk("张三") + "\" content=\"" + content + "\"/>\r\n";
    return text + "</Note>";
}

class Notes : public InRoomTest
{
protected:
    // Gives null when no dialog opened or it is of another type, so the tests check the result
    // first.
    NoteDialog *openNotes()
    {
        trigger("个人笔记");
        return qobject_cast<NoteDialog *>(window_->dialogOpeners().dialog(Opener::NoteDialog));
    }
    QTextEdit *editor(QDialog *dialog) { return child<QTextEdit>(dialog, "textEdit"); }
};

TEST_F(Notes, EveryOpeningAsksForTheRoomsNoteOfTheUser)
{
    open(false);
    NoteDialog *first = openNotes();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(855, 619));
    EXPECT_EQ(editor(first)->placeholderText(), QStringLiteral("  请记录下您会议的笔记"));
    zembrica->roomState().roomId = 8; // another room entered meanwhile
    // The first dialog is still open and is used again, but opening it must send a new request.
    EXPECT_EQ(openNotes(), first);
    const auto requests = sent_.ofType(Wire::Notes);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(attribute(requests[0].payload, "roomID"), QByteArray("5"));
    // The room is read at each opening: a request with the 5 of the first opening would fetch the
    // wrong note.
    EXPECT_EQ(attribute(requests[1].payload, "roomID"), QByteArray("8"));
    EXPECT_EQ(attribute(requests[1].payload, "userName"), gbk("张三"));
    // Present but empty; a request without the attribute would give "<absent>" here.
    EXPECT_EQ(attribute(requests[1].payload, "content"), QByteArray());
    EXPECT_TRUE(requests[1].payload.startsWith("<Note>"));
}

TEST_F(Notes, EachAnswerReplacesTheEditorsText)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> nodes;
        QString shown;
    };
    const Case cases[] = {
        {"no_node", {}, QString()},
        {"one_node", {gbk("会议 &lt;纪要&gt; &amp; 决定")}, QStringLiteral("会议 <纪要> & 决定")},
        {"several_nodes_last_wins", {gbk("第一"), gbk("第二"), gbk("第三")}, QStringLiteral("第三")},
    };
    open(false);
    NoteDialog *dialog = openNotes();
    ASSERT_NE(dialog, nullptr);
    for (const Case &c : cases) {
        // What the user typed before the answer is replaced too.
        editor(dialog)->setPlainText(QStringLiteral("刚刚输入的"));
        // Goes through the session to the dialog. The text changes later, hence the wait, and an
        // answer without a node has to empty the editor.
        deliver(Wire::Notes, noteDocument(c.nodes));
        EXPECT_TRUE(waitFor([&] { return editor(dialog)->toPlainText() == c.shown; }, 2s)) << c.name;
    }
}

TEST_F(Notes, TheEditorStopsAtTheFieldsLimitOf999GbkBytes)
{
    struct Case {
        const char *name;
        QString before;  // typed first
        int cursor;      // where the insertion goes (-1: the end)
        QString typed;   // one edit, as a key or a paste
        QString after;
    };
    const QChar zi(0x5B57); // "字", two GBK bytes
    // One byte below the limit: room for a letter, but not for a two-byte character.
    const QString a998(998, QLatin1Char('a'));
    // The limit counts GBK bytes: 499 characters take 998, and a 500th would make 1000. In the
    // last case 头尾 takes 4 of the 999, the other 995 hold 497 characters, and the paste loses its
    // own end instead of pushing out 尾.
    const Case cases[] = {
        {"999_ascii_bytes_fit", QString(), -1, QString(999, QLatin1Char('a')), QString(999, QLatin1Char('a'))},
        {"the_1000th_byte_is_refused", QString(999, QLatin1Char('a')), -1, QStringLiteral("b"),
         QString(999, QLatin1Char('a'))},
        {"one_byte_left_takes_a_letter", a998, -1, QStringLiteral("b"), a998 + QLatin1Char('b')},
        {"one_byte_left_refuses_a_chinese_character", a998, -1, QString(zi), a998},
        {"499_chinese_characters_fit_the_500th_not", QString(), -1, QString(500, zi), QString(499, zi)},
        {"a_paste_in_the_middle_is_cut_and_both_ends_stay", QStringLiteral("头尾"), 1, QString(600, zi),
         QStringLiteral("头") + QString(497, zi) + QStringLiteral("尾")},
    };
    open(false);
    NoteDialog *dialog = openNotes();
    ASSERT_NE(dialog, nullptr);
    QTextEdit *edit = editor(dialog);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit->clear();
        edit->insertPlainText(c.before);
        // textCursor() returns a copy, so the moved cursor has to be set again to take effect.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(c.cursor < 0 ? c.before.size() : c.cursor);
        edit->setTextCursor(cursor);
        if (c.typed.size() == 1) {
            // A key that types the character (an input method's commit too).
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed);
            QApplication::sendEvent(edit, &key);
        } else {
            // A longer text goes in as one insertion, like a paste, so the limit has to cut inside
            // a single edit.
            edit->insertPlainText(c.typed);
        }
        EXPECT_EQ(edit->toPlainText(), c.after);
        EXPECT_LE(gbk(edit->toPlainText()).size(), 999);
    }
}

TEST_F(Notes, SavingAsksAndSendsTheWholeNote)
{
    struct Case {
        const char *name;
        QString typed;
        QByteArray stored; // shown as the server's answer instead of typing
        const char *answer;
        // Empty when no box may appear at all.
        QString box;      // the first box
        QByteArray saved; // "<none>": nothing sent
    };
    const QString question = QStringLiteral("是否保存个人笔记记录？");
    // Blanks and a line feed count as a note, while a truly empty editor does not even ask. Markup
    // must arrive escaped, since the text is sent inside an attribute.
    const Case cases[] = {
        {"empty_does_nothing", QString(), QByteArray(), "是", QString(), "<none>"},
        {"declined", QStringLiteral("笔记"), QByteArray(), "否", question, "<none>"},
        {"blanks_are_a_note", QStringLiteral("  \n"), QByteArray(), "是", question, "  \n"},
        {"exactly_999_bytes", QString(999, QLatin1Char('a')), QByteArray(), "是", question, QByteArray(999, 'a')},
        {"markup_escaped", QStringLiteral("<b>\"a&b\"</b>"), QByteArray(), "是", question,
         "&lt;b&gt;&quot;a&amp;b&quot;&lt;/b&gt;"},
        // A stored note longer than the field is shown whole and never cut.
        {"a_longer_stored_note_is_refused", QString(), gbk(QString(500, QChar(0x5B57))), "确定",
         QStringLiteral("个人笔记内容过长，请删减后再保存"), "<none>"},
    };
    open(false);
    NoteDialog *dialog = openNotes();
    ASSERT_NE(dialog, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the dialog and the earlier cases have sent frames that must not count here.
        sent_.clear();
        editor(dialog)->clear();
        QString shown = c.typed;
        // A note of 1000 bytes cannot be typed, because the editor stops at 999. It can only come
        // from the server, so it is delivered as an answer.
        if (!c.stored.isEmpty()) {
            deliver(Wire::Notes, noteDocument({c.stored}));
            shown = GbkText::toUnicode(c.stored);
            ASSERT_TRUE(waitFor([&] { return editor(dialog)->toPlainText() == shown; }, 2s));
        } else {
            editor(dialog)->insertPlainText(c.typed);
        }
        ModalWatcher boxes(QString::fromUtf8(c.answer));
        child<QPushButton>(dialog, "pushButton")->click();
        // With no box value(0) is an empty string, which equals the empty QString of the case that
        // must not ask.
        EXPECT_EQ(boxes.texts().value(0), c.box);
        const auto saves = sent_.ofType(Wire::NoteSave);
        if (c.saved == "<none>") {
            EXPECT_TRUE(saves.empty());
        } else {
            ASSERT_EQ(saves.size(), 1u);
            EXPECT_EQ(attribute(saves[0].payload, "content"), c.saved);
            EXPECT_EQ(attribute(saves[0].payload, "roomID"), QByteArray("5"));
        }
        // The dialog stays, with its text.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(editor(dialog)->toPlainText(), shown);
    }
}

TEST_F(Notes, AnAnswerAfterCancelReachesNobodyAndTheNextOpeningStartsEmpty)
{
    open(false);
    QPointer<NoteDialog> first = openNotes();
    ASSERT_TRUE(first);
    editor(first)->setPlainText(QStringLiteral("旧的"));
    child<QPushButton>(first, "pushButton_2")->click();
    // Cancel takes the dialog out of the receivers at once, though its deletion is still to come;
    // an answer in between finds nobody.
    EXPECT_FALSE(zembrica->dialogReceivers().noteDialog.exists());
    deliver(Wire::Notes, noteDocument({gbk("迟到的")}));
    EXPECT_TRUE(gone(first));
    NoteDialog *second = openNotes();
    ASSERT_NE(second, nullptr);
    // Gives the late answer a last chance to arrive before the new editor is expected to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor(second)->toPlainText().isEmpty());
    // The close button only hides the dialog: answers still arrive.
    second->close();
    deliver(Wire::Notes, noteDocument({gbk("新的")}));
    EXPECT_TRUE(waitFor([&] { return editor(second)->toPlainText() == QStringLiteral("新的"); }, 2s));
}

// ---------------------------------------------------------------------------
// Conference content

QByteArray departments()
{
    return "<ConferenceManager>\r\n<DeptManagerMessage deptID=\"3\" deptName=\"" + gbk("技术部")
           + "\" deptManager=\"\" deptPhone=\"\"/>\r\n<DeptManagerMessage deptID=\"7\" deptName=\"" + gbk("市场部")
           + "\" deptManager=\"\" deptPhone=\"\"/>\r\n</ConferenceManager>";
}

// One room as the server describes it. Department, network type and content vary; the content is
// inserted unescaped by this function, so it must not hold a quote.
QByteArray contentDocument(const QByteArray &roomDeptID, const QByteArray &type = "2",
                           const QByteArray &content = gbk("本周例会"))
{
    // The password is put in as the UTF-8 bytes of the literal, unlike the names in GBK, and must
    // come back with the same bytes.
    return "<ConfContent>\r\n<ConfContentNode roomName=\"" + gbk("第一会议室") + "\" content=\"" + content
           + "\" isPW=\"1\" roomPW=\"" + QByteArray("口令8") + "\" type=\"" + type
           + "\" limitVideo=\"1024\" limitFile=\"512\" beginTime=\"2024-01-02 08:30:00\" endTime=\"2024-12-31 "
             "18:00:00\" attendNum=\"30\" roomDeptID=\""
           + roomDeptID + "\" roomDeptShow=\"1\"/>\r\n</ConfContent>";
}

// Opens the room's form, plays the server's two answers and reads the change it sends. The tests
// wait between answering and pressing, because the form fills in later.
class ConferenceContent : public InRoomTest
{
protected:
    QDialog *openContent()
    {
        trigger("会议室设置");
        return window_->dialogOpeners().dialog(Opener::ConfSetting);
    }
    // The server's answers to the opening.
    void answer(const QByteArray &content)
    {
        // The list comes first, so its entries are there when the content chooses one of them.
        deliver(Wire::DepartmentList, departments());
        deliver(Wire::ConferenceContent, content);
    }
    QByteArray pressAlter(QDialog *dialog, const QString &button = QString())
    {
        // Clears what the opening sent. More than one change, or none, gives an empty result, and
        // the attribute check then sees "<absent>".
        sent_.clear();
        ModalWatcher boxes(button);
        child<QPushButton>(dialog, "alterPushButton")->click();
        // Kept in the member because the watcher ends with this function.
        boxTexts = boxes.texts();
        const auto changes = sent_.ofType(Wire::AlterConferenceContent);
        return changes.size() == 1 ? changes[0].payload : QByteArray();
    }
    QStringList boxTexts;
};

struct DepartmentCase {
    const char *name;
    const char *roomDeptID;
    const char *shown;
    // The index to choose in the box, where 0 is "无".
    int choose; // -1: leave the choice
    const char *sent;
};

// The departments' ids (3, 7) differ from their places (1, 2): the room
// names its department by the place.
class DepartmentsByPosition : public ConferenceContent, public ::testing::WithParamInterface<DepartmentCase>
{
};

TEST_P(DepartmentsByPosition, TheRoomsDepartmentIsChosenAndSentByItsPlaceInTheList)
{
    const DepartmentCase &c = GetParam();
    open(true);
    QPointer<QDialog> dialog = openContent();
    ASSERT_TRUE(dialog);
    answer(contentDocument(c.roomDeptID));
    QComboBox *departmentsBox = child<QComboBox>(dialog, "deptcomboBox");
    // "无" and the two departments make three entries, so the list has arrived.
    ASSERT_TRUE(waitFor([&] { return departmentsBox->count() == 3; }, 2s));
    EXPECT_EQ(departmentsBox->itemText(0), QStringLiteral("无"));
    EXPECT_EQ(departmentsBox->currentText(), QString::fromUtf8(c.shown));
    if (c.choose >= 0)
        departmentsBox->setCurrentIndex(c.choose);
    const QByteArray change = pressAlter(dialog);
    // What goes out is the index of the chosen entry, and -1 when nothing is chosen.
    EXPECT_EQ(attribute(change, "roomDeptID"), QByteArray(c.sent));
}

// The box has the indexes 0 to 2, so 3 and 7 choose nothing, although both are ids of departments
// in the list. Text that is no number counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DepartmentsByPosition,
    ::testing::Values(DepartmentCase{"none", "0", "无", -1, "0"},
                      DepartmentCase{"second_selects_the_second_department", "2", "市场部", -1, "2"},
                      DepartmentCase{"first", "1", "技术部", -1, "1"},
                      DepartmentCase{"not_a_number_counts_as_none", "x", "无", -1, "0"},
                      DepartmentCase{"past_the_list_chooses_nothing", "3", "", -1, "-1"},
                      DepartmentCase{"an_id_is_not_a_place", "7", "", -1, "-1"},
                      DepartmentCase{"the_kth_chosen_sends_k", "1", "技术部", 2, "2"},
                      DepartmentCase{"none_chosen", "2", "市场部", 0, "0"}),
    [](const ::testing::TestParamInfo<DepartmentCase> &info) { return std::string(info.param.name); });

TEST_F(ConferenceContent, TheFormShowsTheAnswerAndSendsEveryFieldBack)
{
    open(true);
    QPointer<QDialog> dialog = openContent();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->size(), QSize(790, 347));
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_TRUE(dialog->isModal());
    // Until the answer nothing can be changed: an empty form never overwrites the room.
    auto *alter = child<QPushButton>(dialog, "alterPushButton");
    EXPECT_FALSE(alter->isEnabled());
    // Not even "无" is listed before the departments have come.
    EXPECT_EQ(child<QComboBox>(dialog, "deptcomboBox")->count(), 0);

    answer(contentDocument("2", "3", gbk("议程：\n1. 进度")));
    // The button becoming enabled is the sign that the content has been filled in; the fields are
    // read only after that.
    ASSERT_TRUE(waitFor([&] { return alter->isEnabled(); }, 2s));
    EXPECT_EQ(child<QLineEdit>(dialog, "roomnameEdit")->text(), QStringLiteral("第一会议室"));
    EXPECT_FALSE(child<QLineEdit>(dialog, "roomnameEdit")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "passwordEdit")->text(), QStringLiteral("口令8"));
    EXPECT_EQ(child<QLineEdit>(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QComboBox>(dialog, "ispwcomboBox")->currentText(), QStringLiteral("是"));
    EXPECT_EQ(child<QComboBox>(dialog, "nettypecomboBox")->currentText(), QStringLiteral("512K ADSL"));
    EXPECT_EQ(child<QComboBox>(dialog, "deptvisiablecomboBox")->currentIndex(), 1);
    EXPECT_EQ(child<QLineEdit>(dialog, "videomaxEdit")->text(), QStringLiteral("1024"));
    EXPECT_EQ(child<QDateTimeEdit>(dialog, "begindateTimeEdit")->text(), QStringLiteral("2024-01-02 08:30:00"));
    EXPECT_EQ(child<QTextEdit>(dialog, "confTextEdit")->toPlainText(), QStringLiteral("议程：\n1. 进度"));

    // More than a 32-bit int can hold (2147483647); attendNum is then sent as 0.
    child<QLineEdit>(dialog, "attemmaxlineEdit")->setText(QStringLiteral("99999999999"));
    child<QTextEdit>(dialog, "confTextEdit")->setPlainText(QStringLiteral("新的内容"));
    const QByteArray change = pressAlter(dialog);
    ASSERT_FALSE(change.isEmpty());
    // Fields not touched must return exactly as they came. The password is compared in its
    // original bytes and the names in GBK.
    const std::vector<std::pair<const char *, QByteArray>> expected = {
        {"roomName", gbk("第一会议室")}, {"content", gbk("新的内容")},   {"isPW", "1"},
        {"roomPW", "口令8"},             {"type", "3"},                  {"limitVideo", "1024"},
        {"limitFile", "512"},            {"beginTime", "2024-01-02 08:30:00"},
        {"endTime", "2024-12-31 18:00:00"}, {"attendNum", "0"},          {"roomDeptID", "2"},
        {"roomDeptShow", "1"}};
    for (const auto &field : expected)
        EXPECT_EQ(attribute(change, field.first), field.second) << field.first;
    // The box appears inside the press, and the dialog goes after it.
    EXPECT_EQ(boxTexts, QStringList{QStringLiteral("会议室设置修改成功 ")});
    EXPECT_TRUE(gone(dialog));
    // A late answer finds no dialog.
    answer(contentDocument("3"));
    EXPECT_FALSE(zembrica->dialogReceivers().confSettingDialog.exists());
}

TEST_F(ConferenceContent, ANetworkTypeTheDialogDoesNotKnowGoesBackAsItCame)
{
    open(true);
    QDialog *dialog = openContent();
    answer(contentDocument("0", "9"));
    auto *type = child<QComboBox>(dialog, "nettypecomboBox");
    ASSERT_TRUE(waitFor([&] { return child<QPushButton>(dialog, "alterPushButton")->isEnabled(); }, 2s));
    // No entry stands for type 9. The box stays without a choice, and the dialog has to keep the
    // number itself to send it back.
    EXPECT_EQ(type->currentIndex(), -1);
    EXPECT_EQ(attribute(pressAlter(dialog), "type"), QByteArray("9"));
}

TEST_F(ConferenceContent, LongTextsAreCutBeforeAWholeCharacter)
{
    open(true);
    QDialog *dialog = openContent();
    answer(contentDocument("0"));
    ASSERT_TRUE(waitFor([&] { return child<QPushButton>(dialog, "alterPushButton")->isEnabled(); }, 2s));
    // The edit is disabled for the user, but setText still works on it.
    child<QLineEdit>(dialog, "roomnameEdit")->setText(QString(16, QChar(0x623F))); // 32 GBK bytes
    child<QTextEdit>(dialog, "confTextEdit")->setPlainText(QStringLiteral("a") + QString(2600, QChar(0x5B57)));
    const QByteArray change = pressAlter(dialog);
    // 14 characters are 28 bytes; a 15th would make 30, and that is already too long.
    EXPECT_EQ(attribute(change, "roomName"), gbk(QString(14, QChar(0x623F))));
    // "a" and 2499 characters are 1 + 4998 = 4999 bytes. One more character would reach 5001, so
    // the cut falls before it and not in its middle.
    EXPECT_EQ(attribute(change, "content"), gbk(QStringLiteral("a") + QString(2499, QChar(0x5B57))));
}

TEST_F(ConferenceContent, OnlyTheChairmanChangesAndOnlyASentChangeIsASuccess)
{
    open(false);
    QPointer<QDialog> dialog = openContent();
    answer(contentDocument("3"));
    ASSERT_TRUE(waitFor([&] { return child<QPushButton>(dialog, "alterPushButton")->isEnabled(); }, 2s));
    // No change goes out for a member, though his button is enabled.
    EXPECT_TRUE(pressAlter(dialog).isEmpty());
    EXPECT_EQ(boxTexts, QStringList{QStringLiteral("主席才具有修改权限")});
    EXPECT_TRUE(dialog->isVisible());

    // The chairman while the connection is down: no success, the dialog stays.
    zembrica->roomState().chairman = 1;
    // Without a sender nothing can leave, and sent_ records nothing either. That is why the result
    // of the press below is not used, just its box.
    zembrica->setFrameSender(nullptr);
    pressAlter(dialog);
    ASSERT_EQ(boxTexts.size(), 1);
    EXPECT_NE(boxTexts[0], QStringLiteral("会议室设置修改成功 "));
    // The pointer is tested first, because it would be null if the dialog had been destroyed after
    // all.
    EXPECT_TRUE(dialog && dialog->isVisible());
}

} // namespace
