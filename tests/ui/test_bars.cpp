// The banner dialog (settings shown, preview, apply and cancel) and the
// screen-sharing bar (auto-hide, one bar at a time, "关闭共享", closing),
// under the offscreen platform.
#include "AutoHideWidget.h"
#include "bannerdialog.h"
#include "config.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Works the banner dialog and the screen-sharing bar and compares the outcome with the session
// behind the global zembrica. The banner tests put a known banner on the camera channel, operate
// the dialog's controls by object name, then look at the channel's settings, the stored
// configuration or the drawn pixels. The sharing tests publish a main window, post share events to
// it and wait for its bar, while a recorder keeps the frames that go out. Both halves share
// zembrica, so the state a test depends on is set before the dialog or window is made.
class BannerTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no dialog is opened without the
    // folders.
    void SetUp() override { ASSERT_TRUE(folders_.isValid()); }

    // The flag is captured by value because the dialog asks for it when its button is pressed,
    // long after make() has returned.
    std::unique_ptr<BannerDialog> make(bool networkCamera = false)
    {
        return std::make_unique<BannerDialog>(zembrica->mediaChannels().videoLink(), [networkCamera] { return networkCamera; });
    }

    template <typename T>
    static T *child(QWidget *dialog, const char *name)
    {
        // No child of that name and type gives null, and the tests use the result unchecked: the
        // strings here must follow the object names in the dialog.
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }

    // The preview part of the dialog as drawn.
    static QImage preview(QWidget *dialog)
    {
        // Takes the top 200 of the dialog's 358 rows. RGB32 has no transparency, so the pixel
        // values of two pictures can be compared directly.
        return dialog->grab(QRect(0, 0, 500, 200)).toImage().convertToFormat(QImage::Format_RGB32);
    }

    TestFolders folders_;
};

TEST_F(BannerTest, ShowsTheCameraChannelsBanner)
{
    // The numbers 0 to 4 all differ, so two fields swapped on the way to the controls would show.
    // The 0 is the box's visibility, which the check box isBannerVisable shows inverted: 0 means
    // ticked.
    zembrica->mediaChannels().videoLink().SetBanner(true, 0, 1, 2, 3, 4, QStringLiteral("欢迎参会"));
    auto dialog = make();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("视频横幅设置"));
    EXPECT_EQ(dialog->size(), QSize(500, 358));
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "isAddBanner")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "isBannerVisable")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog.get(), "boxSite")->currentText(), QStringLiteral("最下面"));
    EXPECT_EQ(child<QComboBox>(dialog.get(), "textSite")->currentText(), QStringLiteral("居右"));
    EXPECT_EQ(child<QComboBox>(dialog.get(), "boxColor")->currentText(), QStringLiteral("绿色"));
    EXPECT_EQ(child<QComboBox>(dialog.get(), "textColor")->currentText(), QStringLiteral("白色"));
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "bannerText")->text(), QStringLiteral("欢迎参会"));
    EXPECT_FALSE(child<QCheckBox>(dialog.get(), "checkBox")->isEnabled());
}

struct PreviewCase {
    // Becomes part of the gtest name, so it may hold letters, digits and underscores and must not
    // occur twice.
    const char *name;
    bool addBanner;
    bool transparent;
    int boxSite;
    const char *text;
    // Rows of the preview that differ from the bare picture.
    int firstChangedRow; // -1: none
    // Not looked at when firstChangedRow is -1.
    int lastChangedRow;
    bool exactFirst; // the change starts on that row (a box), or somewhere after it (text)
    bool boxFilled; // the whole box in its colour (no text in it)
};

class BannerPreview : public BannerTest, public ::testing::WithParamInterface<PreviewCase>
{
};

TEST_P(BannerPreview, DrawsTheBannerAsSetInTheControls)
{
    const PreviewCase &c = GetParam();
    // Starts with the banner off, so that the first picture is the bare one the later picture is
    // compared with.
    zembrica->mediaChannels().videoLink().SetBanner(false, 1, 0, 0, 0, 1, QString());
    auto dialog = make();
    const QImage bare = preview(dialog.get());
    child<QCheckBox>(dialog.get(), "isAddBanner")->setChecked(c.addBanner);
    child<QCheckBox>(dialog.get(), "isBannerVisable")->setChecked(c.transparent);
    child<QComboBox>(dialog.get(), "boxSite")->setCurrentIndex(c.boxSite);
    child<QComboBox>(dialog.get(), "boxColor")->setCurrentIndex(0); // red
    child<QComboBox>(dialog.get(), "textColor")->setCurrentIndex(4); // white
    child<QLineEdit>(dialog.get(), "bannerText")->setText(QString::fromUtf8(c.text));
    const QImage shown = preview(dialog.get());

    // Finds the first and last row with a differing pixel; one such pixel settles a row. A box on
    // top changes rows 0 to 19 and gives first 0, last 19; without a change both stay -1.
    int first = -1, last = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 500; ++x) {
            if (shown.pixel(x, y) != bare.pixel(x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    // Text alone need not touch the top row of its band, so there the first change may come later:
    // any row from 180 on will do at the bottom.
    if (c.exactFirst || c.firstChangedRow < 0)
        EXPECT_EQ(first, c.firstChangedRow);
    else
        EXPECT_GE(first, c.firstChangedRow);
    if (c.firstChangedRow >= 0) {
        EXPECT_NE(first, -1);
        EXPECT_LE(last, c.lastChangedRow);
    }
    if (c.boxFilled) {
        // The box is 20 rows high, so at the bottom of the 200 rows it starts at 180.
        const int top = c.boxSite == 0 ? 0 : 180;
        // Every seventh column gives 72 samples a row. ASSERT stops at the first wrong one instead
        // of reporting up to 1440 pixels.
        for (int y = top; y < top + 20; ++y)
            for (int x = 0; x < 500; x += 7)
                ASSERT_EQ(QColor(shown.pixel(x, y)), QColor(Qt::red)) << x << "," << y;
    }
}

// Only the case with empty text checks the fill, since glyphs would cover part of the red. The
// case without a banner still sets a text, which must not be drawn.
INSTANTIATE_TEST_SUITE_P(
    Previews, BannerPreview,
    ::testing::Values(PreviewCase{"without_banner_the_picture_alone", false, false, 0, "横幅", -1, -1, true, false},
                      PreviewCase{"box_on_top", true, false, 0, "横幅", 0, 19, true, false},
                      PreviewCase{"box_at_the_bottom", true, false, 1, "横幅", 180, 199, true, false},
                      PreviewCase{"transparent_at_the_bottom_only_the_text", true, true, 1, "横幅", 180, 199, false,
                                  false},
                      PreviewCase{"empty_text_an_empty_box", true, false, 0, "", 0, 19, true, true}),
    [](const ::testing::TestParamInfo<PreviewCase> &info) { return std::string(info.param.name); });

TEST_F(BannerTest, ApplyHandsTheBannerToTheChannelAndStoresIt)
{
    // Each start value differs from the one chosen below, so a field that Apply leaves out keeps
    // its old value and is noticed.
    zembrica->mediaChannels().videoLink().SetBanner(true, 1, 0, 0, 0, 1, QStringLiteral("旧的"));
    auto dialog = make();
    child<QCheckBox>(dialog.get(), "isAddBanner")->setChecked(false);
    // Ticked means the box is not drawn, hence the expected boxVisible of 0 below.
    child<QCheckBox>(dialog.get(), "isBannerVisable")->setChecked(true);
    child<QComboBox>(dialog.get(), "boxSite")->setCurrentIndex(1);
    child<QComboBox>(dialog.get(), "textSite")->setCurrentIndex(1);
    child<QComboBox>(dialog.get(), "boxColor")->setCurrentIndex(2);
    child<QComboBox>(dialog.get(), "textColor")->setCurrentIndex(3);
    child<QLineEdit>(dialog.get(), "bannerText")->setText(QStringLiteral("新的横幅"));
    child<QPushButton>(dialog.get(), "pushButton")->click();

    const CFFmpgLink::BannerSettings banner = zembrica->mediaChannels().videoLink().bannerSettings();
    EXPECT_FALSE(banner.show);
    EXPECT_EQ(banner.boxVisible, 0);
    EXPECT_EQ(banner.boxSite, 1);
    EXPECT_EQ(banner.textSite, 1);
    EXPECT_EQ(banner.boxColor, 2);
    EXPECT_EQ(banner.textColor, 3);
    EXPECT_EQ(banner.text, QStringLiteral("新的横幅"));
    Config config;
    // The default -1 tells a key that was not stored from a stored 0.
    EXPECT_EQ(config.GetInt(QStringLiteral("isAddBanner"), -1), 0);
    EXPECT_EQ(config.GetInt(QStringLiteral("boxVisable"), -1), 0);
    EXPECT_EQ(config.GetInt(QStringLiteral("boxSite"), -1), 1);
    EXPECT_EQ(config.GetInt(QStringLiteral("textSite"), -1), 1);
    EXPECT_EQ(config.GetInt(QStringLiteral("boxColor"), -1), 2);
    EXPECT_EQ(config.GetInt(QStringLiteral("textColor"), -1), 3);
    EXPECT_EQ(config.Get(QStringLiteral("bannerText")).toString(), QStringLiteral("新的横幅"));
}

TEST_F(BannerTest, CancelChangesNothing)
{
    zembrica->mediaChannels().videoLink().SetBanner(true, 1, 0, 0, 0, 1, QStringLiteral("旧的"));
    auto dialog = make();
    child<QLineEdit>(dialog.get(), "bannerText")->setText(QStringLiteral("新的"));
    child<QPushButton>(dialog.get(), "pushButton_2")->click();
    EXPECT_EQ(zembrica->mediaChannels().videoLink().bannerSettings().text, QStringLiteral("旧的"));
    // Not valid means the key does not exist at all; setting the channel's banner above has not
    // stored it either.
    EXPECT_FALSE(Config().Get(QStringLiteral("bannerText")).isValid());
}

TEST_F(BannerTest, WithTheNetworkCameraOpenItExplainsAndStillApplies)
{
    auto dialog = make(true);
    child<QLineEdit>(dialog.get(), "bannerText")->setText(QStringLiteral("网络摄像机"));
    // Must exist before the click: the box is opened and answered inside click(), and its text is
    // read straight afterwards.
    ModalWatcher watcher;
    child<QPushButton>(dialog.get(), "pushButton")->click();
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("监控摄像机捕捉的视频，不支持横幅设置")});
    EXPECT_EQ(zembrica->mediaChannels().videoLink().bannerSettings().text, QStringLiteral("网络摄像机"));
    EXPECT_EQ(Config().Get(QStringLiteral("bannerText")).toString(), QStringLiteral("网络摄像机"));
}

// ---------------------------------------------------------------------------
// Screen-sharing bar

class ShareBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().roomId = 3;
        zembrica->roomState().chairman = 1;
        window_ = makePublishedWindow();
    }

    // The window goes while sent_ and folders_ still exist. As the last member it would also be
    // destroyed first, so keep that order.
    void TearDown() override { window_.reset(); }

    // Gives up after two seconds and then returns what the window has, perhaps null, so callers
    // check the result. With a bar already visible the condition holds from the start.
    AutoHideWidget *shareScreen()
    {
        zembrica->postToMainWindow(ZEvent::OwnScreenShared);
        waitFor([this] { return window_->screenShareBar() && window_->screenShareBar()->isVisible(); }, 2s);
        return window_->screenShareBar();
    }

    TestFolders folders_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(ShareBarTest, StandsAtTheTopCentreAndShrinksToAStripUntilPointedAt)
{
    AutoHideWidget *bar = shareScreen();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), QStringLiteral("ScreenShareControl"));
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("屏幕共享提示栏"));
    EXPECT_TRUE(bar->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    // Integer division on both sides: on a screen 800 wide the bar starts at 400 - 204 = 196.
    const int homeX = QGuiApplication::primaryScreen()->geometry().width() / 2 - 409 / 2;
    EXPECT_EQ(bar->geometry(), QRect(homeX, 0, 409, 48));

    // Five seconds after it was shown.
    ASSERT_TRUE(waitFor([bar] { return bar->height() == 5; }, 7s));
    // Only the height shrinks, from 48 to 5; place and width stay, so the strip can be pointed at
    // where the bar was.
    EXPECT_EQ(bar->geometry(), QRect(homeX, 0, 409, 5));
    // Sent directly, as no real pointer moves here. sendEvent returns after the handler has run,
    // so the geometry is checked at once; leaving shrinks the bar without another five seconds.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(bar, &enter);
    EXPECT_EQ(bar->geometry(), QRect(homeX, 0, 409, 48));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_EQ(bar->geometry(), QRect(homeX, 0, 409, 5));
}

TEST_F(ShareBarTest, OneBarAtATimeAndANewOneAfterTheShareEnded)
{
    AutoHideWidget *first = shareScreen();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shareScreen(), first);
    // topLevelWidgets() also lists hidden windows, so a second bar that was merely hidden would be
    // counted.
    int bars = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        bars += qobject_cast<AutoHideWidget *>(widget) ? 1 : 0;
    EXPECT_EQ(bars, 1);

    // The pointer turns null when the bar is destroyed. That the window has forgotten the bar does
    // not yet prove this, hence two waits.
    QPointer<AutoHideWidget> ended = first;
    zembrica->postToMainWindow(ZEvent::OwnScreenUnshared);
    ASSERT_TRUE(waitFor([this] { return window_->screenShareBar() == nullptr; }, 2s));
    EXPECT_TRUE(waitFor([&] { return ended.isNull(); }, 2s));
    // Without a bar the end changes nothing.
    zembrica->postToMainWindow(ZEvent::OwnScreenUnshared);
    AutoHideWidget *second = shareScreen();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(ShareBarTest, StopSharingAsksThenStopsTheGrabberAndTellsTheRoom)
{
    AutoHideWidget *bar = shareScreen();
    ASSERT_NE(bar, nullptr);
    // Set by hand in place of a running grabber. With the listed name and the green picture below,
    // it gives the stop something to undo.
    zembrica->mediaChannels().screenLink().sendScreen = 1;
    char own[Wire::kNameSize];
    GbkText::writeField(own, Wire::kNameSize, QStringLiteral("张三"));
    zembrica->AddScreenPlay(own);
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    window_->screenShareLabel()->setPixmap(picture);
    sent_.clear();
    QPushButton *stop = bar->findChild<QPushButton *>(QStringLiteral("pushButton_3"));
    ASSERT_NE(stop, nullptr);

    {
        // The inner scope ends this watcher before the one that answers "是" is made, so the two
        // never answer the same box.
        ModalWatcher watcher(QStringLiteral("否"));
        stop->click();
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否关闭自己的屏幕共享")});
    }
    EXPECT_TRUE(sent_.all().empty());
    EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen.load(), 1);

    ModalWatcher watcher(QStringLiteral("是"));
    stop->click();
    EXPECT_EQ(zembrica->mediaChannels().screenLink().sendScreen.load(), 0);
    EXPECT_FALSE(zembrica->isHasScreenPlay(own));
    EXPECT_TRUE(window_->screenShareLabel()->pixmap(Qt::ReturnByValue).isNull());
    // The two frames may come in either order and among others. The flags are assigned, not
    // combined, so the last frame of a type decides.
    bool unselected = false, toldRoom = false;
    for (const SentFrames::Frame &frame : sent_.all()) {
        if (frame.type == Wire::UnselectStream) {
            const CUserLoginData record = Wire::readRecord<CUserLoginData>(frame.payload.constData(), frame.payload.size());
            unselected = record.kind == Wire::KindScreen && GbkText::readFieldUnicode(record.userName, 30) == QStringLiteral("张三");
        }
        if (frame.type == Wire::ChairmanSelect) {
            const CControlMessage message = Wire::readRecord<CControlMessage>(frame.payload.constData(), frame.payload.size());
            toldRoom = message.byte2 == 4 && message.byte3 == 0 && message.byte1 == Wire::kNoWindow;
        }
    }
    EXPECT_TRUE(unselected);
    EXPECT_TRUE(toldRoom);
    // The bar stays until the server ends the share.
    EXPECT_EQ(window_->screenShareBar(), bar);
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(ShareBarTest, ClosingTheWindowClosesTheBar)
{
    AutoHideWidget *bar = shareScreen();
    ASSERT_NE(bar, nullptr);
    // window_ itself stays alive, so it can still be asked for its bar.
    window_->closeWithoutQuestion();
    EXPECT_EQ(window_->screenShareBar(), nullptr);
}

} // namespace
