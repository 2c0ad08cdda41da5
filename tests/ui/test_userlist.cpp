// The user list and the user control dock: the rows, their stream icons
// and what a click on one sends, the refusals in chairman-control mode, the
// recipient box, finding a participant, and the microphone and playback
// switches.
#include "audioinput.h"
#include "clickedlabel.h"
#include "meetingwindowfixture.h"
#include "modalwatcher.h"
#include "waitfor.h"

#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest/QTest>

using namespace std::chrono_literals;

namespace {

using Sent = std::vector<std::string>;

// Fixture for checks on the participant rows and the control dock. A test puts users into the
// session with addUsers, opens the window with openShown and lets SetTableData turn those users
// into rows. A mouse click on a row's icon label is then compared with the messages recorded in
// sent, the play state held by zembrica and the icon's new picture. The session must be changed
// before the rebuild for the rows to show it; one test reverses that order on purpose.
class UserList : public MeetingWindowTest
{
protected:
    // The stream icon of a row: "audio", "video", "file" or "screen".
    ClickedLabel *icon(int row, const QString &kind) const
    {
        // Each stream icon carries its kind in a dynamic property that is itself called
        // "property". The row must exist in the list, because its item widget is used without a
        // check.
        QListWidget *list = window_->participants().listWidget();
        for (ClickedLabel *label : list->itemWidget(list->item(row))->findChildren<ClickedLabel *>()) {
            if (label->property("property").toString() == kind)
                return label;
        }
        return nullptr;
    }

    // A missing icon fails the test here, but ASSERT_NE returns only from this helper, so the
    // calling test still runs its remaining lines.
    void click(int row, const QString &kind)
    {
        ClickedLabel *label = icon(row, kind);
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
    }

    // Rebuilds the list from the session, as its event does.
    void rebuild()
    {
        // Setting up users, streams and the window may itself send messages. Emptying the record
        // after the rebuild leaves only what the following click sends.
        window_->SetTableData();
        sent.clear();
    }

    // Keeps the box's order and its repeated entries, so a comparison also notices a moved or
    // doubled name.
    static QStringList items(QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    // QPixmap has no comparison of its content, so both the icon and the expected resource are
    // turned into QImage first.
    static QImage picture(const QString &resource) { return QPixmap(resource).toImage(); }
};

// ---------------------------------------------------------------------------
// Rows, title and recipient box

struct SizeCase {
    const char *name;
    int users; // the own user included, first
};

class UserListSize : public UserList, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(UserListSize, TitleCountsEverybodyAndTheBoxEveryoneElse)
{
    // The own user comes first and the loop starts at 1, so users is the total. With 2 the names
    // are 张三 and 用户1, the title says 2 and the box holds "全部" and 用户1. With 1 the loop adds nobody
    // and only "全部" remains.
    std::vector<QString> names = {QStringLiteral("张三")};
    for (int i = 1; i < GetParam().users; ++i)
        names.push_back(QStringLiteral("用户%1").arg(i));
    addUsers(names);
    MainWindow *window = openShown();
    window->SetTableData();
    EXPECT_EQ(window->userListDock()->windowTitle(), QStringLiteral("用户信息(%1人)").arg(GetParam().users));
    EXPECT_EQ(window->participants().listWidget()->count(), GetParam().users);
    QStringList expected = {QStringLiteral("全部")};
    for (std::size_t i = 1; i < names.size(); ++i)
        expected << names[i];
    EXPECT_EQ(items(window->chat().recipientBox()), expected);
    // The last row shows that the list kept its order to the end: with 30 users it is row 29,
    // named 用户29.
    const QListWidgetItem *last = window->participants().listWidget()->item(GetParam().users - 1);
    EXPECT_EQ(last->data(Qt::UserRole).toString(), names.back());
    // Rows are built unselectable. Finding a user is what makes a row selectable, which FindUser
    // checks.
    EXPECT_FALSE(last->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(last->sizeHint(), QSize(210, 42));
}

// As built, before the list is first rebuilt: "全部" first and last.
TEST_F(UserList, TheNewWindowsRecipientBoxEndsWithEverybody)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    EXPECT_EQ(items(window->chat().recipientBox()),
              (QStringList{QStringLiteral("全部"), QStringLiteral("李四"), QStringLiteral("全部")}));
    // The send button looks like the dock's buttons: its pictures are backgrounds.
    const QString style = window->chat().sendButton()->styleSheet();
    EXPECT_TRUE(style.contains(QStringLiteral("background-image: url(:/images/button1.png)")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:hover{background-image: url(:/images/button2.png);}")));
    EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:pressed{background-image: url(:/images/button3.png);}")));
    EXPECT_FALSE(style.contains(QStringLiteral("border-image")));
}

// The name field becomes the end of the test's name, so it may hold only letters, digits and
// underscores and must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Rooms, UserListSize,
                         ::testing::Values(SizeCase{"OnlyTheOwnUser", 1}, SizeCase{"Two", 2}, SizeCase{"Thirty", 30}),
                         [](const ::testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

TEST_F(UserList, IconsShowWhatIsPlayedAndNothingForAMissingStream)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    const Wire::NameField lisi = field(QStringLiteral("李四"));
    // Three different marks for 李四: audio is played, the screen stream is listed as missing and
    // the user is marked as chairman. Video is left alone, so its icon must show the "not played"
    // picture, while the missing screen gives an empty pixmap.
    zembrica->AddAudioPlay(lisi.data());
    zembrica->playLists().add(NameList::NoScreen, GbkText::fromUnicode(QStringLiteral("李四")));
    zembrica->AddChairManPlay(lisi.data());
    MainWindow *window = openShown();
    window->SetTableData();
    EXPECT_EQ(icon(1, QStringLiteral("audio"))->pixmap(Qt::ReturnByValue).toImage(), picture(QStringLiteral(":/mic1.png")));
    EXPECT_EQ(icon(1, QStringLiteral("video"))->pixmap(Qt::ReturnByValue).toImage(),
              picture(QStringLiteral(":/videono.bmp")));
    EXPECT_TRUE(icon(1, QStringLiteral("screen"))->pixmap(Qt::ReturnByValue).isNull());
    // The chairman picture is expected in the first QLabel directly under the row's widget. A
    // label placed before it among the children would make this check look at the wrong one.
    const QList<QLabel *> labels = window->participants().listWidget()->itemWidget(window->participants().listWidget()->item(1))
                                       ->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->pixmap(Qt::ReturnByValue).toImage(), picture(QStringLiteral(":/chairman.bmp")));

    // Clicking the missing stream does nothing and refuses nothing.
    sent.clear();
    ModalWatcher watcher;
    click(1, QStringLiteral("screen"));
    // Lets events posted by the click run, so that a late message or box would still be noticed
    // before the checks that there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.all().empty());
    EXPECT_TRUE(watcher.texts().isEmpty());
}

// ---------------------------------------------------------------------------
// Clicks

struct RefusalCase {
    const char *name;
    const char *kind;
    const char *text;
};

class Refusal : public UserList, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusal, AudienceInControlModeIsRefusedAndNothingChanges)
{
    // The mode is set but the chairman flag is not, so the own user is audience here. StreamClick
    // uses the same mode with the flag set and gets its clicks through.
    zembrica->roomState().roomMode = 1;
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    window->SetTableData();
    sent.clear();
    ModalWatcher watcher;
    click(1, QString::fromUtf8(GetParam().kind));
    // The box may open only after the click has returned, so its text is waited for. The
    // comparison is exact and includes the space at the end of each text.
    ASSERT_TRUE(waitFor([&watcher] { return !watcher.texts().isEmpty(); }, 5s));
    EXPECT_EQ(watcher.texts(), QStringList{QString::fromUtf8(GetParam().text)});
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
    EXPECT_TRUE(sent.all().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ChairmanControl, Refusal,
    ::testing::Values(RefusalCase{"Audio", "audio", "主席控制模式下，观众不能自由切换音频 "},
                      RefusalCase{"Video", "video", "主席控制模式下，观众不能自由切换视频 "},
                      RefusalCase{"Document", "file", "主席控制模式下，观众不能自由切换文档共享 "},
                      RefusalCase{"Screen", "screen", "主席控制模式下，观众不能自由切换屏幕共享 "}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

struct ClickCase {
    const char *name;
    bool chairman;
    const char *kind;
    // Left null where nothing is played beforehand; the test checks for that before calling it.
    std::function<void()> before; // what is played already
    Sent sent;
    const char *picture; // the icon afterwards
};

class StreamClick : public UserList, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P(StreamClick, TogglesTheStreamAndAnnouncesItForTheChairman)
{
    const ClickCase &row = GetParam();
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    zembrica->roomState().roomMode = 1;
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    openShown();
    // Must run before the rebuild: the icons are then drawn from the state it made, and any
    // message it causes is cleared along with the rest.
    if (row.before)
        row.before();
    rebuild();
    click(1, QString::fromUtf8(row.kind));
    // Compares the order as well: the message for the stream itself comes first, the chairman's
    // "29" announcement after it.
    EXPECT_EQ(sentText(), row.sent);
    EXPECT_EQ(icon(1, QString::fromUtf8(row.kind))->pixmap(Qt::ReturnByValue).toImage(),
              picture(QString::fromUtf8(row.picture)));
}

// A free function, because the table below is built without a fixture object. It touches the
// session only when the test calls it through before.
void hearLisi()
{
    zembrica->AddAudioPlay(MeetingWindowTest::field(QStringLiteral("李四")).data());
}

// The click toggles. With hearLisi the audio is already on, so the click sends "26" and announces
// on0; without it the click sends "14" and announces on1. The k numbers of the two messages need
// not agree: the screen has k3 in "14" but k4 in "29", the document k2 and k3.
INSTANTIATE_TEST_SUITE_P(
    Icons, StreamClick,
    ::testing::Values(
        ClickCase{"ChairmanSwitchesAudioOff", true, "audio", hearLisi, {"26 李四 k1", "29 李四 k1 on0 w255"},
                  ":/micmute1.png"},
        ClickCase{"ChairmanSwitchesAudioOn", true, "audio", nullptr, {"14 李四 k1", "29 李四 k1 on1 w255"}, ":/mic1.png"},
        ClickCase{"ChairmanWatchesVideo", true, "video", nullptr, {"14 李四 k0", "29 李四 k0 on1 w0"}, ":/video.bmp"},
        ClickCase{"ChairmanWatchesTheScreen", true, "screen", nullptr, {"14 李四 k3", "29 李四 k4 on1 w255"},
                  ":/screen.bmp"},
        // The document page comes forward, which the chairman's room learns.
        ClickCase{"ChairmanWatchesTheDocument", true, "file", nullptr,
                  {"14 李四 k2", "29 李四 k3 on1 w255", "41 n9 f0 p2"}, ":/file.bmp"}),
    [](const ::testing::TestParamInfo<ClickCase> &info) { return std::string(info.param.name); });

TEST_F(UserList, VideoOffStopsItAndFreesTheTile)
{
    zembrica->roomState().chairman = 1;
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    // The video is put in tile 2 before the rebuild, so the row starts as playing and the click is
    // a switch-off. It sends "39" where switching audio off sends "26", and tile 2 must be empty
    // afterwards.
    zembrica->OpenVideoPlayer(field(QStringLiteral("李四")).data(), 2);
    rebuild();
    click(1, QStringLiteral("video"));
    EXPECT_EQ(sentText(), (Sent{"39 李四 k0", "29 李四 k0 on0 w255"}));
    EXPECT_FALSE(zembrica->isHasVideo(2));
    Q_UNUSED(window)
}

TEST_F(UserList, DocumentOnShowsTheDocumentPage)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    // Starts from 0 so that the 1 seen below can only come from the click.
    zembrica->mediaChannels().fileLink().showEnabled = 0;
    rebuild();
    click(1, QStringLiteral("file"));
    EXPECT_EQ(window->tabWidget()->currentIndex(), 2);
    EXPECT_EQ(zembrica->mediaChannels().fileLink().showEnabled.load(), 1);
    // There is no rebuild between the two clicks, so the second one has to act on the state left
    // by the first.
    click(1, QStringLiteral("file"));
    EXPECT_EQ(zembrica->mediaChannels().fileLink().showEnabled.load(), 0);
}

TEST_F(UserList, IconOfARowThatChangedOwnerDoesNothing)
{
    zembrica->roomState().chairman = 1;
    addUsers({QStringLiteral("100李四"), QStringLiteral("200王五")});
    MainWindow *window = openShown();
    rebuild();
    // A join sorted in before the rebuild reached the list: row 0 now
    // names another user.
    {
        // The number prefixes give the sorted order: 050 goes before 100 and 200, so the newcomer
        // takes index 0 in the session while row 0 on screen still belongs to 100李四.
        CPlayerData newcomer{};
        GbkText::writeField(newcomer.userName, Wire::kNameSize, QStringLiteral("050赵六"));
        std::vector<CPlayerData> users = zembrica->userListSnapshot();
        users.insert(users.begin(), newcomer);
        zembrica->roomUserLists().setUsers(users);
    }
    // Acting by row number alone would start audio for 050赵六, whom the user never clicked. The
    // name behind the icon and the name in the session differ, so nothing is sent or listed.
    click(0, QStringLiteral("audio"));
    EXPECT_TRUE(sent.all().empty());
    EXPECT_TRUE(zembrica->playLists().empty(NameList::Audio));
    // And a row beyond the list's end after a leave.
    zembrica->roomUserLists().clearUsers();
    // The row's widget still exists although the session has no users left, so index 1 must be
    // refused rather than read.
    click(1, QStringLiteral("video"));
    EXPECT_TRUE(sent.all().empty());
    Q_UNUSED(window)
}

TEST_F(UserList, VideoInTheSplitScreenStateTakesAWallTile)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    zembrica->meeting().curVideoNum = 100; // the chairman's split-screen state
    // 24 is the last index of the 25 tiles. After the click 李四 is in tile 0 and the index is 1, so
    // the choice came round to the start instead of running past the end.
    zembrica->roomState().ownWindowIndex = 24;
    rebuild();
    click(1, QStringLiteral("video"));
    // The own user is not made chairman here, so no "29" announcement follows.
    EXPECT_EQ(sentText(), (Sent{"14 李四 k0"}));
    EXPECT_TRUE(zembrica->isHasVideo(0)); // the first free tile of the 25
    EXPECT_EQ(zembrica->roomState().ownWindowIndex.load(), 1);
    Q_UNUSED(window)
}

TEST_F(UserList, ChosenRecipientStaysWhileThatUserIsHere)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    MainWindow *window = openShown();
    window->SetTableData();
    // 王五 is at index 2, after "全部" and 李四. Each rebuild refills the box, so the choice has to be
    // restored by name.
    window->chat().recipientBox()->setCurrentText(QStringLiteral("王五"));
    addUsers({QStringLiteral("赵六")});
    window->SetTableData();
    EXPECT_EQ(window->chat().recipientBox()->currentText(), QStringLiteral("王五"));
    {
        std::vector<CPlayerData> users = zembrica->userListSnapshot();
        // Index 2 of the session is 王五, as the own user is at 0. With the chosen name gone the box
        // falls back to its first entry, "全部".
        users.erase(users.begin() + 2);
        zembrica->roomUserLists().setUsers(users);
    }
    window->SetTableData();
    EXPECT_EQ(window->chat().recipientBox()->currentIndex(), 0);
}

// ---------------------------------------------------------------------------
// Finding a participant

struct FindCase {
    const char *name;
    const char *entered;
    int row; // -1: not found
};

class FindUser : public UserList, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(FindUser, OnlyAnExactNameIsFound)
{
    // 李四 is also the beginning of 李四光, so a prefix search could not tell rows 1 and 2 apart, and 李
    // alone would wrongly match both.
    addUsers({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("李四光")});
    MainWindow *window = openShown();
    window->SetTableData();
    QListWidget *list = window->participants().listWidget();
    const QPoint onFirstRow = list->visualItemRect(list->item(0)).center();
    // Both watchers must exist before the mouse press: the menu and the input box are answered
    // while it is still being handled, and their record is checked straight after it.
    PopupWatcher popups(QStringLiteral("查找用户…"), QString::fromUtf8(GetParam().entered));
    ModalWatcher boxes;
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, onFirstRow);
    ASSERT_EQ(popups.menus.size(), 1u);
    EXPECT_EQ(popups.menus[0], QStringList{QStringLiteral("查找用户…")});
    EXPECT_EQ(popups.inputBoxes, 1);
    if (GetParam().row < 0) {
        ASSERT_TRUE(waitFor([&boxes] { return !boxes.texts().isEmpty(); }, 5s));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("未找到用户：") + QString::fromUtf8(GetParam().entered)});
    } else {
        EXPECT_EQ(list->currentRow(), GetParam().row);
        EXPECT_TRUE(list->item(GetParam().row)->flags() & Qt::ItemIsSelectable);
    }
}

INSTANTIATE_TEST_SUITE_P(Search, FindUser,
                         ::testing::Values(FindCase{"ExactName", "李四", 1}, FindCase{"LongerName", "李四光", 2},
                                           FindCase{"BeginningOnly", "李", -1}),
                         [](const ::testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Control dock

TEST_F(UserList, DockHoldsItsButtonsAndLayoutMenu)
{
    MainWindow *window = openShown();
    const QStringList texts = {QStringLiteral("申请发言"), QStringLiteral(" 视频设置  "), QStringLiteral("分屏布局"),
                               QStringLiteral("监控设置"), QStringLiteral(" 音频设置  "), QStringLiteral("文件共享")};
    // Buttons are numbered from 1, the texts from 0. The spaces around some captions belong to
    // them.
    for (int i = 1; i <= 6; ++i) {
        ASSERT_NE(window->controls().button(i), nullptr);
        EXPECT_EQ(window->controls().button(i)->objectName(), QStringLiteral("pbutton%1").arg(i));
        EXPECT_EQ(window->controls().button(i)->text(), texts[i - 1]);
    }
    QStringList entries;
    for (QAction *action : window->controls().button(3)->menu()->actions()) {
        if (!action->isSeparator())
            entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("十六分屏"), QStringLiteral("十二分屏"), QStringLiteral("九分屏"),
                                    QStringLiteral("八分屏"), QStringLiteral("六分屏"), QStringLiteral("四分屏"),
                                    QStringLiteral("二分屏"), QStringLiteral("一分屏"), QStringLiteral("分屏全屏")}));
    // This index counts separators too, unlike entries above. 四分屏 is the sixth entry, so at(5)
    // reaches it only while no separator stands before it.
    window->controls().button(3)->menu()->actions().at(5)->trigger();
    EXPECT_EQ(zembrica->meeting().curVideoNum.load(), 4);
    EXPECT_EQ(window->controls().microphoneButton()->objectName(), QStringLiteral("mic"));
    // Both buttons share one object name, so a search by name could not tell them apart.
    EXPECT_EQ(window->controls().playbackButton()->objectName(), QStringLiteral("mic"));
}

TEST_F(UserList, MicrophoneOffEmptiesItsBarEvenWhileTheUserSpeaks)
{
    MainWindow *window = openShown();
    ASSERT_NE(zembrica->audioRoom().microphone(), nullptr);
    AudioInfo *sink = zembrica->audioRoom().microphone()->audioInfo();
    ASSERT_NE(sink, nullptr);
    // Written straight into the microphone's level, in place of real sound; OnSoundValue then
    // carries it to the bar. QProgressBar ignores values outside its range, so 5000 has to lie
    // within it.
    sink->level = 5000; // the user speaks
    window->OnSoundValue();
    ASSERT_EQ(window->controls().microphoneLevelBar()->value(), 5000);

    QTest::mouseClick(window->controls().microphoneButton(), Qt::LeftButton);
    EXPECT_EQ(zembrica->streamSettings().sendAudio.load(), 0);
    EXPECT_EQ(zembrica->meeting().stopSendingMicrophone.load(), 1);
    EXPECT_EQ(window->controls().microphoneSlider()->value(), 0);
    // Icons cannot be compared directly, so both are drawn at the same size first.
    EXPECT_EQ(window->controls().microphoneButton()->icon().pixmap(20, 20).toImage(),
              QIcon(QPixmap(QStringLiteral(":/micmute.bmp"))).pixmap(20, 20).toImage());
    // Half a second later the last peak is gone and the bar empty.
    ASSERT_TRUE(waitFor([window] { return window->controls().microphoneLevelBar()->value() < window->controls().microphoneLevelBar()->minimum(); },
                        5s));
    // The bar was awaited below its minimum because that is what a reset QProgressBar reports. The
    // stored level must be 0 as well, or the next OnSoundValue would bring the old peak back.
    EXPECT_EQ(sink->level.load(), 0);
    window->OnSoundValue();
    EXPECT_LE(window->controls().microphoneLevelBar()->value(), window->controls().microphoneLevelBar()->minimum()) << "the bar stays empty";
    EXPECT_TRUE(window->chat().noticeArea()->toPlainText().contains(QStringLiteral("提示：已经关闭本地麦克风的采集 \n")));

    QTest::mouseClick(window->controls().microphoneButton(), Qt::LeftButton);
    EXPECT_EQ(zembrica->streamSettings().sendAudio.load(), 1);
    EXPECT_EQ(window->controls().microphoneSlider()->value(), 100);
    EXPECT_EQ(zembrica->meeting().stopSendingMicrophone.load(), 0);
}

TEST_F(UserList, SwitchedOnAgainWithinTheCleanUpKeepsTheSliderUp)
{
    MainWindow *window = openShown();
    // Off and on again at once, so the clean-up of the first call is still pending when the second
    // has finished.
    window->OpenCloseMIC();
    window->OpenCloseMIC();
    // The switch-off's clean-up comes after 500 ms and must leave it alone.
    EXPECT_FALSE(waitFor([window] { return window->controls().microphoneSlider()->value() != 100; }, 800ms));
}

TEST_F(UserList, PlaybackOffAndOn)
{
    MainWindow *window = openShown();
    QTest::mouseClick(window->controls().playbackButton(), Qt::LeftButton);
    // The switch and the slider are checked at once, while the notice in the chat area is waited
    // for because it may arrive later.
    EXPECT_EQ(zembrica->streamSettings().receiveAudio.load(), 0);
    EXPECT_EQ(window->controls().playbackSlider()->value(), 0);
    ASSERT_TRUE(waitFor([window] {
        return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("提示：已经关闭本地声音的播放 \n"));
    }, 5s));
    QTest::mouseClick(window->controls().playbackButton(), Qt::LeftButton);
    EXPECT_EQ(zembrica->streamSettings().receiveAudio.load(), 1);
    EXPECT_EQ(window->controls().playbackSlider()->value(), 100);
    EXPECT_TRUE(waitFor([window] {
        return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("提示：已经打开本地声音的播放 \n"));
    }, 5s));
}

} // namespace
