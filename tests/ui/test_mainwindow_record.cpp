// The meeting window's recordings (refusals in their order, questions, the
// recording bar and its clock) and its live captions through a stand-in
// speech library.
#include "SpeechRecognizerWrapper.h"
#include "ffmpeglink.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "recordbardialog.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Depth-first search through a menu tree. Entries without a submenu are passed over, and a submenu
// is compared by its exact text before its own entries are searched, so the first match from the
// top wins. Returns null when no title matches. offered() dereferences the menu it is given
// without a check, so a title changed in the window must be changed in the tests too.
QMenu *subMenu(const QList<QAction *> &actions, const QString &title)
{
    for (QAction *action : actions) {
        if (!action->menu())
            continue;
        if (action->text() == title)
            return action->menu();
        if (QMenu *inner = subMenu(action->menu()->actions(), title))
            return inner;
    }
    return nullptr;
}

// What a recording submenu offers: the texts of its visible entries.
QStringList offered(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // Visibility is what tells a running recording from a stopped one here: the tests expect
        // exactly one text, either 开始录制 or 停止录制.
        if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Shared ground for the recording and caption tests. The window is made by open() and not in
// SetUp(), so a test can first lay out files in folder_, as the caption tests do with the model.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, but TearDown() still runs.
        ASSERT_TRUE(folder_.isValid());
        // The room name becomes part of the suggested file name, which the screen recording test
        // checks.
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
    }

    void TearDown() override
    {
        // There is no window if SetUp() failed or the test never called open(). A test may also
        // have called shutdown() itself, so a second call has to be harmless.
        if (window_)
            window_->shutdown();
        // Destroyed here rather than with the fixture's members: the file chooser captures this,
        // and nextFile_ and suggestions_ are declared after window_, so they would be destroyed
        // before it.
        window_.reset();
    }

    MainWindow *open()
    {
        window_ = makePublishedWindow();
        // Takes the place of the file dialog. It notes the suggested name and answers with
        // nextFile_ as it stands at the time of the call, so a test must set nextFile_ before each
        // start.
        window_->recording().setFileChooser([this](const QString &suggested) {
            suggestions_ << suggested;
            return nextFile_;
        });
        return window_.get();
    }

    QMenu *screenMenu() const { return subMenu(window_->menuBar()->actions(), QStringLiteral("全屏录制")); }
    QMenu *videoMenu() const { return subMenu(window_->menuBar()->actions(), QStringLiteral("本地视频录制")); }

    TestFolders folder_;
    std::unique_ptr<MainWindow> window_;
    QString nextFile_;
    QStringList suggestions_;
};

// ---------------------------------------------------------------------------
// Refusals and questions, in their order

struct RecordCase {
    // Becomes the last part of the gtest name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    bool screen;           // the screen command, else the camera one
    bool permission;       // the room allows recording
    bool networkCamera;    // the network camera is open
    // Which recording this means depends on the screen field above.
    bool recording;        // that recording runs already
    bool cameraOpen;       // isVideoOpen
    const char *firstBox;  // the first box's text
    const char *title;     // and its title
};

// RecordTest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RecordRefusals : public RecordTest, public ::testing::WithParamInterface<RecordCase>
{
};

TEST_P(RecordRefusals, ComeInTheirOrderAndANoChangesNothing)
{
    const RecordCase &c = GetParam();
    MainWindow *window = open();
    zembrica->roomState().recordingPermission = c.permission ? 1 : 0;
    zembrica->meeting().isVideoOpen = c.cameraOpen;
    MainWindow::CameraHooks cameras;
    // c refers to the parameter that gtest keeps for the whole test, so the hook does not dangle
    // when the window is shut down after this body has returned.
    cameras.isNetworkCameraOpen = [&c] { return c.networkCamera; };
    window->setCameraHooks(cameras);
    // A recording that runs, as the channel's flag says.
    (c.screen ? zembrica->mediaChannels().screenLink().recordScreen : zembrica->mediaChannels().videoLink().recordVideo) = c.recording;
    QMenu *menu = c.screen ? screenMenu() : videoMenu();
    // The menu was built before the flag was set: show what it would show.
    const QStringList before = offered(menu);

    ModalWatcher watcher(QStringLiteral("否"));
    if (c.screen)
        window->OpenRecordScreen();
    else
        window->OpenRecordVideo();
    // Without a first box the checks below would say nothing useful, so the test ends here if none
    // comes within 2 s.
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }, 2s));
    EXPECT_EQ(watcher.texts().value(0), QString::fromUtf8(c.firstBox));
    EXPECT_EQ(watcher.titles().value(0), QString::fromUtf8(c.title));
    // One box exactly: a refusal is not followed by the question, and a question answered with 否
    // is followed by nothing.
    EXPECT_EQ(watcher.texts().size(), 1);
    EXPECT_EQ(offered(menu), before);
    // The file chooser was never reached.
    EXPECT_TRUE(suggestions_.isEmpty());
    // Holds for the stop cases too: their flag was set by hand, so no recording was started
    // through the window that could have made a bar.
    EXPECT_EQ(window->recording().bar(), nullptr);
    (c.screen ? zembrica->mediaChannels().screenLink().recordScreen : zembrica->mediaChannels().videoLink().recordVideo) = false;
}

// The order shows where several conditions meet. In camera_permission_before_network_camera
// permission is missing, the network camera is open and the local camera is closed, yet only the
// permission text may appear. A running recording comes before all of these: its stop question is
// expected without permission, with the network camera open or with no local camera.
INSTANTIATE_TEST_SUITE_P(
    Order, RecordRefusals,
    ::testing::Values(
        RecordCase{"screen_without_permission", true, false, false, false, true, "会议室设置不能进行录像", "提示"},
        RecordCase{"camera_permission_before_network_camera", false, false, true, false, false,
                   "会议室设置不能进行录像", "提示"},
        RecordCase{"camera_with_network_camera", false, true, true, false, true,
                   "监控摄像机不能进行本地视频录制，请在监控摄像机里面进行录制或者选择全屏录制音视频", "提示"},
        RecordCase{"camera_without_camera", false, true, false, false, false, "没有本地摄像头，无法录制本地音视频",
                   "提示"},
        RecordCase{"running_camera_recording_is_asked_to_stop_before_the_camera_check", false, true, false, true,
                   false, "是否停止本地视频录制（包括音频）", "停止本地视频录制（包含音频）"},
        RecordCase{"camera_start_question", false, true, false, false, true, "是否进行本地视频录制（包括音频）",
                   "本地视频（包含音频）"},
        RecordCase{"screen_ignores_the_network_camera", true, true, true, false, false,
                   "是否进行全屏录制（包括音频）", "全屏录制（包含音频）"},
        RecordCase{"screen_stop_question", true, true, false, true, true, "是否停止全屏录制（包括音频）",
                   "停止全屏录制（包含音频）"},
        // Stopping is always allowed, whatever was withdrawn since the start.
        RecordCase{"running_screen_recording_stops_without_permission", true, false, false, true, true,
                   "是否停止全屏录制（包括音频）", "停止全屏录制（包含音频）"},
        RecordCase{"running_camera_recording_stops_without_permission", false, false, false, true, true,
                   "是否停止本地视频录制（包括音频）", "停止本地视频录制（包含音频）"},
        RecordCase{"running_camera_recording_stops_with_the_network_camera_open", false, true, true, true, true,
                   "是否停止本地视频录制（包括音频）", "停止本地视频录制（包含音频）"}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Recordings and the bar

TEST_F(RecordTest, ScreenRecordingStartedFromTheMenuIsStoppedFromTheBar)
{
    MainWindow *window = open();
    window->show();
    // Each test that starts a recording through the window sets up the encoder first and goes on
    // only when this returns 1.
    ASSERT_EQ(zembrica->mediaChannels().screenLink().encode_init(352, 288, 5, 2), 1);
    nextFile_ = folder_.filePath(QStringLiteral("screen.wmv"));
    ModalWatcher watcher(QStringLiteral("是"));
    window->OpenRecordScreen();
    // Checked without waiting: the question, its answer and the file choice have all happened
    // inside OpenRecordScreen().
    ASSERT_TRUE(zembrica->mediaChannels().screenLink().recordScreen);
    // Only the beginning is compared; what follows the room name and the kind of recording is left
    // open.
    EXPECT_TRUE(suggestions_.value(0).startsWith(QStringLiteral("./第一会议室(屏幕音视频录像)")));
    EXPECT_EQ(offered(screenMenu()), QStringList{QStringLiteral("停止录制")});
    RecordBarDialog *bar = window->recording().bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->timeText(), QStringLiteral("00:00:00"));
    // QRect::right() is left + width - 1, hence the + 1. On a desktop 1920 wide, a bar flush with
    // the edge has right() 1919.
    EXPECT_EQ(bar->geometry().right() + 1, QGuiApplication::primaryScreen()->virtualGeometry().width());
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);

    bar->findChild<QPushButton *>(QStringLiteral("stopRecordingpushButton"))->click();
    // The first text was the start question, so the last one belongs to the click on the bar.
    EXPECT_EQ(watcher.texts().last(), QStringLiteral("是否停止全屏录制（包括音频）"));
    EXPECT_FALSE(zembrica->mediaChannels().screenLink().recordScreen);
    EXPECT_EQ(offered(screenMenu()), QStringList{QStringLiteral("开始录制")});
    EXPECT_FALSE(bar->isVisible());
    // size() asks the file system, as this QFile is not open, and gives 0 for a missing file. The
    // check therefore covers both that the file exists and that it has content.
    EXPECT_GT(QFile(nextFile_).size(), 0);
}

TEST_F(RecordTest, OneStopOnTheBarEndsBothRecordingsAndOneStopInTheMenuLeavesTheBar)
{
    MainWindow *window = open();
    window->show();
    // Without an open camera the video command would be refused before its question.
    zembrica->meeting().isVideoOpen = true;
    ASSERT_EQ(zembrica->mediaChannels().screenLink().encode_init(352, 288, 5, 2), 1);
    ASSERT_EQ(zembrica->mediaChannels().videoLink().encode_init(352, 288, 20, 4), 1);
    ModalWatcher watcher(QStringLiteral("是"));
    nextFile_ = folder_.filePath(QStringLiteral("screen.wmv"));
    window->OpenRecordScreen();
    // Changed between the two starts so that the recordings do not share a file.
    nextFile_ = folder_.filePath(QStringLiteral("camera.wmv"));
    window->OpenRecordVideo();
    ASSERT_TRUE(zembrica->mediaChannels().screenLink().recordScreen && zembrica->mediaChannels().videoLink().recordVideo);
    RecordBarDialog *bar = window->recording().bar();
    ASSERT_NE(bar, nullptr);

    // The menu's stop of one leaves the bar for the other.
    window->OpenRecordScreen();
    // The same command starts and stops: called while its recording runs, it asks the stop
    // question, which the watcher answers with 是.
    EXPECT_FALSE(zembrica->mediaChannels().screenLink().recordScreen);
    EXPECT_TRUE(bar->isVisible());

    nextFile_ = folder_.filePath(QStringLiteral("screen2.wmv"));
    window->OpenRecordScreen();
    // Both recordings must run again here, or the single click below would prove nothing about
    // ending two.
    ASSERT_TRUE(zembrica->mediaChannels().screenLink().recordScreen);
    bar->findChild<QPushButton *>(QStringLiteral("stopRecordingpushButton"))->click();
    EXPECT_FALSE(zembrica->mediaChannels().screenLink().recordScreen);
    EXPECT_FALSE(zembrica->mediaChannels().videoLink().recordVideo);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(offered(videoMenu()), QStringList{QStringLiteral("开始录制")});
}

TEST_F(RecordTest, BarClockRestartsForEachRecording)
{
    MainWindow *window = open();
    ASSERT_EQ(zembrica->mediaChannels().screenLink().encode_init(352, 288, 5, 2), 1);
    ModalWatcher watcher(QStringLiteral("是"));
    nextFile_ = folder_.filePath(QStringLiteral("first.wmv"));
    window->OpenRecordScreen();
    RecordBarDialog *bar = window->recording().bar();
    ASSERT_NE(bar, nullptr);
    QTime now(10, 0, 0);
    // From here the bar reads the test's time, and the elapsed time is expected to count from the
    // 10:00:00 it shows now, not from the real time at which the recording started.
    bar->setClock([&now] { return now; });
    now = now.addSecs(3723);
    // Stands for a tick of the bar's timer. 10:00:00 plus 3723 s is 11:02:03, so 01:02:03 has
    // passed.
    bar->onTimeOut();
    EXPECT_EQ(bar->timeText(), QStringLiteral("01:02:03"));
    window->OpenRecordScreen(); // stop

    // The ten minutes between the recordings must not be counted in the second one.
    now = now.addSecs(600);
    nextFile_ = folder_.filePath(QStringLiteral("second.wmv"));
    window->OpenRecordScreen();
    // The bar is reused, not made anew, so the clock set above still applies.
    EXPECT_EQ(window->recording().bar(), bar);
    // Zero has to show from the start, before any tick.
    EXPECT_EQ(bar->timeText(), QStringLiteral("00:00:00"));
    now = now.addSecs(5);
    bar->onTimeOut();
    EXPECT_EQ(bar->timeText(), QStringLiteral("00:00:05"));
}

// QTime carries no date, so a now earlier than start can only mean that midnight has passed.
struct ClockCase {
    const char *name;
    QTime start;
    QTime now;
    const char *shown;
};

class BarClock : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(BarClock, ShowsTheTimeSinceTheStart)
{
    EXPECT_EQ(RecordBarDialog::elapsedText(GetParam().start, GetParam().now), QString::fromUtf8(GetParam().shown));
}

// For past_midnight the plain difference is 3 - 86398 = -86395 s; adding a day of 86400 s gives
// the 5 s expected. nearly_a_day gives -1 s, which becomes 86399 s or 23:59:59, the longest time
// this form can show.
INSTANTIATE_TEST_SUITE_P(
    Times, BarClock,
    ::testing::Values(ClockCase{"at_once", QTime(9, 0), QTime(9, 0), "00:00:00"},
                      ClockCase{"an_hour_two_minutes_three_seconds", QTime(9, 0), QTime(10, 2, 3), "01:02:03"},
                      ClockCase{"past_midnight", QTime(23, 59, 58), QTime(0, 0, 3), "00:00:05"},
                      ClockCase{"nearly_a_day", QTime(12, 0), QTime(11, 59, 59), "23:59:59"}),
    [](const ::testing::TestParamInfo<ClockCase> &info) { return std::string(info.param.name); });

TEST_F(RecordTest, FileThatCannotBeWrittenIsReportedAndLeavesNoBar)
{
    MainWindow *window = open();
    ASSERT_EQ(zembrica->mediaChannels().screenLink().encode_init(352, 288, 5, 2), 1);
    // The folder is never created, so the file cannot be opened for writing.
    nextFile_ = folder_.filePath(QStringLiteral("no-such-folder/x.wmv"));
    ModalWatcher watcher(QStringLiteral("是"));
    window->OpenRecordScreen();
    // Two boxes: the start question, answered with 是, and then the error.
    ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 2; }, 2s));
    EXPECT_TRUE(watcher.texts().value(1).contains(QStringLiteral("无法创建录像文件")));
    EXPECT_EQ(offered(screenMenu()), QStringList{QStringLiteral("开始录制")});
    // The bar may only be made once the recording has really started.
    EXPECT_EQ(window->recording().bar(), nullptr);
}

// ---------------------------------------------------------------------------
// Captions

TEST_F(RecordTest, SentenceFromTheRecogniserBecomesANotice)
{
    // The program's folder with the model file and the stand-in library.
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("ASRModel")));
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("lib")));
    // Opening for writing and closing leaves an empty file, which is enough for
    // checkASRModelFile() below.
    QFile model(folder_.filePath(QStringLiteral("ASRModel/model.md")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_TARVELIN_LIBRARY), folder_.filePath(QStringLiteral("lib/libtarvelin.so"))));

    MainWindow *window = open();
    ASSERT_TRUE(window->checkASRModelFile());
    QMenu *data = subMenu(window->menuBar()->actions(), QStringLiteral("数据功能"));
    ASSERT_NE(data, nullptr);
    QAction *captions = nullptr;
    for (QAction *action : data->actions()) {
        if (action->text() == QStringLiteral("实时语音转文字"))
            captions = action;
    }
    ASSERT_NE(captions, nullptr);
    captions->trigger(); // checked
    ASSERT_NE(window->captions().client(), nullptr);
    // The audio room holds the same client as the window, not one of its own.
    EXPECT_EQ(zembrica->audioRoom().captionClient(), window->captions().client());
    const auto notices = [window] { return window->chat().noticeArea()->toPlainText(); };
    ASSERT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("【实时语音识别文字】: 语音引擎加载成功")); }));
    // Sound is handed over only after the client reports itself active; the notice about loading
    // alone is not taken as proof of that.
    ASSERT_TRUE(waitFor([&] { return window->captions().client()->isCaptionsActive(); }));

    // The room's sound, as the mixing thread hands it over.
    const std::vector<std::int16_t> frame(960, 100);
    for (int i = 0; i < 10; ++i)
        window->captions().client()->AddAudioToQueue(frame.data(), 960);
    EXPECT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("【实时语音识别文字】: 你好，世界")); }));

    captions->trigger(); // unchecked: paused, the library stays
    EXPECT_TRUE(window->captions().client()->isPaused());
    EXPECT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("【实时语音识别文字】: 关闭实时语音转文字")); }));
    captions->trigger();
    EXPECT_FALSE(window->captions().client()->isPaused());
    EXPECT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("【实时语音识别文字】: 开始语音转文字")); }));

    window->shutdown();
    // The client must be withdrawn from the audio room at shutdown, or the room would keep a
    // pointer to it beyond the window's life.
    EXPECT_EQ(zembrica->audioRoom().captionClient(), nullptr);
}

TEST_F(RecordTest, MissingSpeechLibraryIsReportedOnce)
{
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("ASRModel")));
    QFile model(folder_.filePath(QStringLiteral("ASRModel/model.md")));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    MainWindow *window = open();
    window->OpenASR(); // unchecked entry: nothing
    EXPECT_EQ(window->captions().client(), nullptr);
    QMenu *data = subMenu(window->menuBar()->actions(), QStringLiteral("数据功能"));
    // Taken by position, so the text check on the next line guards against a reordered menu.
    QAction *captions = data->actions().at(1);
    ASSERT_EQ(captions->text(), QStringLiteral("实时语音转文字"));
    // On, off and on again: the library is wanted twice, but its failure may be reported only
    // once, and the entry ends checked.
    captions->trigger();
    captions->trigger();
    captions->trigger();
    const auto notices = [window] { return window->chat().noticeArea()->toPlainText(); };
    // Waiting for the notice of switching on makes the count below look at a notice area that has
    // already been filled.
    ASSERT_TRUE(waitFor([&] { return notices().contains(QStringLiteral("开始语音转文字")); }));
    EXPECT_EQ(notices().count(QStringLiteral("语音识别引擎加载失败")), 1);
    EXPECT_TRUE(captions->isChecked());
}

} // namespace
