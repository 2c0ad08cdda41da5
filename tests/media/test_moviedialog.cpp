// The chairman's movie player dialog under the offscreen platform, on movie
// files made with ffmpeg: opening a file through its file dialog and the
// play list of its folder, the type of a file, the time label, the keys
// (15 s seeks and the volume steps), a click on the progress bar, the
// context menu, and what happens at a movie's end (the next file, the same
// file again, or the stopped look). The sound is paced in real time by a
// stand-in device.
#include "moviedialog.h"
#include "moviefakes.h"
#include "waitfor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(MOVIE_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

// Answers the file dialog the player opens (it runs its own event loop):
// records what it was opened with, then chooses a file or cancels.
class FileDialogAnswer : public QObject
{
public:
    // An empty path cancels.
    explicit FileDialogAnswer(QString path)
        : path_(std::move(path))
    {
        connect(&timer_, &QTimer::timeout, this, &FileDialogAnswer::poll);
        timer_.start(10);
    }
    QString title;
    QString folder;
    QStringList filters;
    int dialogs = 0;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++dialogs;
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        if (path_.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed in, as a user types the name (selectFile leaves the name
        // field alone while it has the focus).
        const QFileInfo chosen(path_);
        dialog->setDirectory(chosen.absolutePath());
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(chosen.fileName());
        else
            dialog->selectFile(chosen.fileName());
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    }
    QString path_;
    QTimer timer_;
};

// Chooses an entry of the context menu the player opens (or closes it), and
// records the entries with their check marks.
class MenuAnswer : public QObject
{
public:
    explicit MenuAnswer(QString entry)
        : entry_(std::move(entry))
    {
        connect(&timer_, &QTimer::timeout, this, &MenuAnswer::poll);
        timer_.start(10);
    }
    std::vector<std::pair<QString, bool>> entries;

private:
    void poll()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        entries.clear();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries.emplace_back(action->text(), action->isChecked());
            if (action->text() == entry_)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }
    QString entry_;
    QTimer timer_;
};

class MoviePlayerDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // As the program has it: a stop signal ends the test, not SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        dialog_ = new MovieDialog(sink_);
        dialog_->decoder()->audio()->setDevice(
            std::make_unique<FakeMovieAudioDevice>(std::make_shared<FakeMovieAudioDevice::Shared>(), true));
        QObject::connect(dialog_->decoder(), &Decoder::playStateChanged, &stateReceiver_,
                         [this](Decoder::PlayState state) { states_.push_back(state); });
        dialog_->show();
    }
    void TearDown() override { delete dialog_; }

    // A copy of a fixture in the test's folder.
    QString copy(const char *fixtureName, const QString &name)
    {
        const QString path = folder_.filePath(name);
        QFile::copy(fixture(fixtureName), path);
        return path;
    }
    template <typename T>
    T *child(const char *name) const
    {
        return dialog_->findChild<T *>(QString::fromLatin1(name));
    }
    QString timeText() const { return child<QLabel>("labelTime")->text(); }
    QSlider *slider() const { return child<QSlider>("videoProgressSlider"); }
    double clock() const { return dialog_->decoder()->getCurrentTime(); }
    int count(Decoder::PlayState state) const { return static_cast<int>(std::count(states_.begin(), states_.end(), state)); }

    // Plays a file from the dialog's own button, answering its file dialog.
    void openWithButton(const QString &path)
    {
        FileDialogAnswer answer(path);
        child<QPushButton>("btnOpenLocal")->click();
    }

    // The minute-long movie playing, then paused at about `seconds` in,
    // the bar showing where it stands.
    bool pausedAt(int seconds)
    {
        dialog_->playVideo(fixture("long.mp4"));
        if (!waitFor([this] { return dialog_->shownPlayState() == Decoder::PLAYING && clock() > 0.5; }, 10s))
            return false;
        if (seconds > 1) {
            dialog_->decoder()->seekProgress(static_cast<qint64>(seconds) * 1000000);
            if (!waitFor([this, seconds] { return std::abs(clock() - seconds) < 1.0; }, 10s))
                return false;
        }
        QTest::keyRelease(dialog_, Qt::Key_Space);
        if (!waitFor([this] { return dialog_->shownPlayState() == Decoder::PAUSE; }, 5s))
            return false;
        return waitFor([this] { return slider()->value() == static_cast<int>(clock()); }, 5s);
    }
    // Plays on from the pause.
    void playOn() { QTest::keyRelease(dialog_, Qt::Key_Space); }

    QTemporaryDir folder_;
    RecordingMovieSink sink_;
    MovieDialog *dialog_ = nullptr;
    QObject stateReceiver_;
    std::vector<Decoder::PlayState> states_;
};

} // namespace

// ---------------------------------------------------------------------------
// Opening a file and the play list

TEST_F(MoviePlayerDialog, OpeningAFileAsksForItPlaysItAndListsItsFoldersMovies)
{
    const QString first = copy("av.mp4", QStringLiteral("first.mp4"));
    copy("av.mp4", QStringLiteral("second.mkv"));
    copy("tone.mp3", QStringLiteral("song.mp3"));
    copy("av.mp4", QStringLiteral("capitals.MP4"));
    QFile(folder_.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    QDir(folder_.path()).mkdir(QStringLiteral("folder.mp4"));

    FileDialogAnswer answer(first);
    child<QPushButton>("btnOpenLocal")->click();
    EXPECT_EQ(answer.title, QStringLiteral("选择播放文件"));
    EXPECT_EQ(answer.folder, QStringLiteral("/"));
    EXPECT_EQ(answer.filters, QStringList{QStringLiteral("(*.264 *.mp4 *.rmvb *.avi *.mov *.flv *.mkv )")});
    EXPECT_EQ(child<QLabel>("titleLable")->text(), QStringLiteral("first.mp4"));
    EXPECT_TRUE(waitFor([this] { return dialog_->shownPlayState() == Decoder::PLAYING; }, 10s));
    EXPECT_EQ(sink_.asks.load(), 1) << "the room is offered the movie";

    // Files only, the movie suffixes written as listed (small letters), each once.
    QStringList listed = dialog_->playList();
    listed.sort();
    const QStringList expected{folder_.filePath(QStringLiteral("first.mp4")),
                               folder_.filePath(QStringLiteral("second.mkv")),
                               folder_.filePath(QStringLiteral("song.mp3"))};
    EXPECT_EQ(listed, expected);
    openWithButton(first);
    EXPECT_EQ(dialog_->playList().size(), 3);
}

TEST_F(MoviePlayerDialog, CancellingTheFileDialogPlaysNothing)
{
    FileDialogAnswer answer{QString()};
    child<QPushButton>("btnOpenLocal")->click();
    EXPECT_EQ(answer.dialogs, 1);
    EXPECT_TRUE(child<QLabel>("titleLable")->text().isEmpty() || child<QLabel>("titleLable")->text() == QStringLiteral("TextLabel"));
    EXPECT_TRUE(dialog_->playList().isEmpty());
    EXPECT_TRUE(states_.empty());
}

TEST_F(MoviePlayerDialog, AFileThatIsNoMovieLeavesThePlayerStopped)
{
    const QString path = folder_.filePath(QStringLiteral("broken.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    openWithButton(path);
    EXPECT_FALSE(waitFor([this] { return count(Decoder::PLAYING) > 0; }, 1s));
    EXPECT_EQ(dialog_->shownPlayState(), Decoder::STOP);
    EXPECT_EQ(timeText(), QStringLiteral("00.00.00 / 00:00:00"));
    EXPECT_EQ(sink_.asks.load(), 0);
}

TEST(MoviePlayerFileType, SoundSuffixesInSmallLettersAreMusic)
{
    const struct {
        const char *path;
        const char *type;
    } rows[] = {
        {"/m/a.mp3", "music"}, {"/m/a.wav", "music"},   {"/m/a.flac", "music"}, {"/m/a.ape", "music"},
        {"/m/a.MP3", "video"}, {"/m/a.mp4", "video"},   {"/m/a.mkv", "video"},  {"/m/mp3", "video"},
        {"/m.mp3/a", "video"}, {"/m/a.tar.mp3", "music"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(MovieDialog::fileType(QString::fromLatin1(row.path)), QString::fromLatin1(row.type)) << row.path;
}

// ---------------------------------------------------------------------------
// Time, keys and the progress bar

TEST_F(MoviePlayerDialog, TheTimeLabelShowsThePlayedAndTheWholeTime)
{
    dialog_->videoTime(3723LL * 1000000);
    EXPECT_EQ(timeText(), QStringLiteral("00.00.00 / 01:02:03"));
    EXPECT_EQ(slider()->maximum(), 3723);

    dialog_->playVideo(fixture("long.mp4"));
    ASSERT_TRUE(waitFor([this] { return timeText() == QStringLiteral("00.00.00 / 00:01:00"); }, 10s)) << timeText().toStdString();
    EXPECT_EQ(dialog_->totalLengthSeconds(), 60);
    ASSERT_TRUE(waitFor([this] { return timeText() == QStringLiteral("00.00.02 / 00:01:00"); }, 10s)) << timeText().toStdString();
    EXPECT_EQ(slider()->value(), 2);
    // Stopped: the time and the bar go back to nothing.
    child<QPushButton>("btnStop")->click();
    ASSERT_TRUE(waitFor([this] { return dialog_->shownPlayState() == Decoder::STOP; }, 5s));
    EXPECT_EQ(timeText(), QStringLiteral("00.00.00 / 00:00:00"));
    EXPECT_EQ(slider()->value(), 0);
}

struct SeekCase {
    const char *name;
    int start;       // seconds in, where the movie is paused
    Qt::Key key;
    int moved;       // seconds the key moves (0: it does nothing)
};

class MoviePlayerSeekKeys : public MoviePlayerDialog, public ::testing::WithParamInterface<SeekCase>
{
};

TEST_P(MoviePlayerSeekKeys, ArrowsMoveFifteenSecondsWithinTheMovie)
{
    const SeekCase &c = GetParam();
    ASSERT_TRUE(pausedAt(c.start));
    const int shown = slider()->value();
    QTest::keyRelease(dialog_, c.key);
    playOn();

    const double expected = shown + c.moved;
    // Where it plays on: at the target (a seek goes to the key frame before
    // it, within a second here), or on from where it stood.
    EXPECT_TRUE(waitFor([&] { return clock() > expected - 1.5 && clock() < expected + 1.5; }, 10s))
        << "at " << clock() << ", expected about " << expected;
    if (c.moved == 0) {
        EXPECT_FALSE(waitFor([&] { return std::abs(clock() - expected) > 10; }, 1s)) << "a seek was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MoviePlayerSeekKeys,
    ::testing::Values(SeekCase{"right_goes_on_fifteen", 3, Qt::Key_Right, 15},
                      SeekCase{"left_goes_back_fifteen", 30, Qt::Key_Left, -15},
                      SeekCase{"left_within_fifteen_of_the_start_does_nothing", 10, Qt::Key_Left, 0},
                      SeekCase{"right_within_fifteen_of_the_end_does_nothing", 50, Qt::Key_Right, 0}),
    [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

TEST_F(MoviePlayerDialog, AClickOnTheProgressBarSeeksThere)
{
    ASSERT_TRUE(pausedAt(2));
    QSlider *bar = slider();
    ASSERT_EQ(bar->maximum(), 60);
    const int x = bar->width() * 3 / 4;
    const int expected = static_cast<int>(std::round(static_cast<double>(x)) / bar->width() * 60);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
    playOn();
    EXPECT_TRUE(waitFor([&] { return std::abs(clock() - expected) < 1.5; }, 10s))
        << "at " << clock() << ", expected about " << expected;
}

TEST_F(MoviePlayerDialog, UpAndDownStepTheVolumeWithinItsRange)
{
    const struct {
        int volume;
        Qt::Key key;
        int result;
    } rows[] = {
        {100, Qt::Key_Up, 113}, {114, Qt::Key_Up, 127}, {115, Qt::Key_Up, 128}, {120, Qt::Key_Up, 128},
        {128, Qt::Key_Up, 128}, {20, Qt::Key_Down, 7},  {13, Qt::Key_Down, 0},  {12, Qt::Key_Down, 0},
        {10, Qt::Key_Down, 0},  {0, Qt::Key_Down, 0},
    };
    for (const auto &row : rows) {
        dialog_->decoder()->setVolume(row.volume);
        QTest::keyRelease(dialog_, row.key);
        EXPECT_EQ(dialog_->decoder()->getVolume(), row.result) << row.volume << (row.key == Qt::Key_Up ? " up" : " down");
    }
}

// ---------------------------------------------------------------------------
// The context menu and the end of a movie

TEST_F(MoviePlayerDialog, TheContextMenuShowsTheModesAndSwitchesThem)
{
    auto rightClick = [this](const QString &entry) {
        MenuAnswer answer(entry);
        QTest::mousePress(dialog_, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        return answer.entries;
    };
    const auto shown = rightClick(QString());
    const std::vector<std::pair<QString, bool>> expected{{QStringLiteral("全屏"), false},
                                                         {QStringLiteral("视频长宽比"), false},
                                                         {QStringLiteral("连续播放"), false},
                                                         {QStringLiteral("循环播放"), true},
                                                         {QStringLiteral("截图"), false}};
    EXPECT_EQ(shown, expected);

    rightClick(QStringLiteral("连续播放"));
    EXPECT_TRUE(dialog_->autoPlay());
    EXPECT_FALSE(dialog_->loopPlay()) << "the two modes exclude each other";
    rightClick(QStringLiteral("循环播放"));
    EXPECT_TRUE(dialog_->loopPlay());
    EXPECT_FALSE(dialog_->autoPlay());
    rightClick(QStringLiteral("循环播放"));
    EXPECT_FALSE(dialog_->loopPlay());
    EXPECT_FALSE(dialog_->autoPlay());

    // "截图" saves the still picture where the user says.
    const QString still = folder_.filePath(QStringLiteral("still.jpg"));
    FileDialogAnswer answer(still);
    rightClick(QStringLiteral("截图"));
    EXPECT_EQ(answer.title, QStringLiteral("保存截图"));
    EXPECT_EQ(answer.filters, QStringList{QStringLiteral("(*.jpg)")});
    EXPECT_FALSE(QImage(still).isNull());
}

TEST_F(MoviePlayerDialog, AtItsEndAMovieStartsAgainWhileLoopPlayIsOn)
{
    ASSERT_TRUE(dialog_->loopPlay());
    dialog_->playVideo(copy("av.mp4", QStringLiteral("loop.mp4")));
    ASSERT_TRUE(waitFor([this] { return count(Decoder::FINISH) >= 1 && count(Decoder::PLAYING) >= 2; }, 15s));
    EXPECT_EQ(child<QLabel>("titleLable")->text(), QStringLiteral("loop.mp4"));
    EXPECT_EQ(sink_.asks.load(), 2) << "each play is offered to the room";
}

TEST_F(MoviePlayerDialog, AtItsEndTheNextMovieOfTheListPlaysWhileAutoPlayIsOn)
{
    const QString first = copy("av.mp4", QStringLiteral("a.mp4"));
    const QString second = copy("video_only.mp4", QStringLiteral("b.mp4"));
    dialog_->setAutoPlay();
    ASSERT_TRUE(dialog_->autoPlay());
    openWithButton(first);
    ASSERT_EQ(dialog_->playList().size(), 2);
    // The list's order is the folder's: what follows a.mp4 there plays next.
    const QString next = dialog_->playList().at((dialog_->playList().indexOf(first) + 1) % 2);
    ASSERT_TRUE(waitFor([&] { return count(Decoder::FINISH) >= 1 && count(Decoder::PLAYING) >= 2; }, 15s));
    EXPECT_EQ(child<QLabel>("titleLable")->text(), QFileInfo(next).fileName());
    EXPECT_NE(next, first);
    Q_UNUSED(second);
}

TEST_F(MoviePlayerDialog, AMissingNextMovieLeavesTheListAndNothingPlays)
{
    const QString first = copy("av.mp4", QStringLiteral("a.mp4"));
    copy("av.mp4", QStringLiteral("b.mp4"));
    dialog_->addPathVideoToList(folder_.path() + QStringLiteral("/"));
    ASSERT_EQ(dialog_->playList().size(), 2);
    const QString other = dialog_->playList().at(dialog_->playList().at(0) == first ? 1 : 0);
    QFile::remove(other);
    dialog_->playVideo(first);
    dialog_->playNext();
    EXPECT_EQ(dialog_->playList(), QStringList{first});
    EXPECT_EQ(child<QLabel>("titleLable")->text(), QStringLiteral("a.mp4"));
}

TEST_F(MoviePlayerDialog, AtItsEndWithBothModesOffThePlayerShowsItsStoppedLook)
{
    dialog_->setLoopPlay();
    ASSERT_FALSE(dialog_->loopPlay());
    ASSERT_FALSE(dialog_->autoPlay());
    dialog_->playVideo(fixture("video_only.mp4"));
    ASSERT_TRUE(waitFor([this] { return count(Decoder::FINISH) == 1; }, 15s));
    ASSERT_TRUE(waitFor([this] { return dialog_->shownPlayState() == Decoder::STOP; }, 5s));
    EXPECT_EQ(timeText(), QStringLiteral("00.00.00 / 00:00:00"));
    EXPECT_EQ(slider()->value(), 0);
    EXPECT_EQ(dialog_->totalLengthSeconds(), 0);
    EXPECT_FALSE(waitFor([this] { return count(Decoder::PLAYING) > 1; }, 500ms)) << "it started again";
}
