// The audio settings dialog on the system's audio devices (a PulseAudio
// null sink here): the device lists, the switches it stores, the
// microphone monitor and the speaker test's steps, short and missing files.
#include "audiodevices.h"
#include "audioinput.h"
#include "audiosettingdialog.h"
#include "config.h"
#include "customevents.h"
#include "testfolders.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QAudioDeviceInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

template <typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Counts the speaker test's events as the dialog receives them.
class SpeakerEvents : public QObject
{
public:
    int progress = 0;
    int finished = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == static_cast<QEvent::Type>(ZEvent::SpeakerTestProgress))
            ++progress;
        if (event->type() == static_cast<QEvent::Type>(ZEvent::SpeakerTestFinished))
            ++finished;
        return false;
    }
};

class AudioSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->audioRoom().setAudioDevices(std::make_unique<SystemAudioDevices>());
        if (!zembrica->audioRoom().audioDevices().hasOutput())
            GTEST_SKIP() << "no audio output device";
    }
    void TearDown() override { zembrica->audioRoom().closeAudioDevices(); }

    void writeSoundFile(int bytes)
    {
        QFile file(folders_.filePath(QStringLiteral("sound_test.wav")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray content(bytes, '\0');
        for (int i = 44; i + 1 < bytes; i += 2)
            content[i + 1] = 0x10; // 4096
        file.write(content);
    }

    TestFolders folders_;
};

QStringList entries(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

QStringList systemDevices(QAudio::Mode mode)
{
    QStringList names;
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
        names << device.deviceName();
    return names;
}

TEST_F(AudioSettings, ListsTheSystemsDevicesAndSelectsTheStoredOnes)
{
    const QStringList outputs = systemDevices(QAudio::AudioOutput);
    Config().Set(QStringLiteral("audioOutputID"), outputs.size() > 1 ? 1 : 0);
    audioSettingDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("音频设置"));
    EXPECT_EQ(dialog.size(), QSize(735, 216));
    EXPECT_FALSE(outputs.isEmpty());
    EXPECT_EQ(entries(child<QComboBox>(&dialog, "audioInPut_cb")), systemDevices(QAudio::AudioInput));
    EXPECT_EQ(entries(child<QComboBox>(&dialog, "audioOutPut_cb")), outputs);
    EXPECT_EQ(child<QComboBox>(&dialog, "audioInPut_cb")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(&dialog, "audioOutPut_cb")->currentIndex(), outputs.size() > 1 ? 1 : 0);
    EXPECT_EQ(child<QProgressBar>(&dialog, "progressBarWaveIn")->maximum(), 10922);
    EXPECT_EQ(child<QProgressBar>(&dialog, "progressBarWaveOut")->maximum(), 32767);
}

TEST_F(AudioSettings, SwitchesActAndAreStoredWhenClicked)
{
    Config().Set(QStringLiteral("isAEC"), 1);
    zembrica->audioRoom().echoCancellers().isAEC = 1;
    audioSettingDialog dialog;
    auto *aec = child<QCheckBox>(&dialog, "aec_checkBox");
    auto *agc = child<QCheckBox>(&dialog, "agc_checkBox");
    EXPECT_TRUE(aec->isChecked());
    EXPECT_FALSE(agc->isChecked());
    aec->click();
    EXPECT_EQ(zembrica->audioRoom().echoCancellers().isAEC, 0);
    EXPECT_EQ(Config().GetInt(QStringLiteral("isAEC"), -1), 0);
    agc->click();
    EXPECT_EQ(Config().GetInt(QStringLiteral("isAGC"), -1), 1);
    // "取消" undoes nothing.
    child<QPushButton>(&dialog, "cancel_pb")->click();
    EXPECT_EQ(Config().GetInt(QStringLiteral("isAEC"), -1), 0);
}

TEST_F(AudioSettings, MicrophoneTestMonitorsUntilItsEndOrTheDialogGoes)
{
    if (!zembrica->audioRoom().openAudioDevices())
        GTEST_SKIP() << "no microphone";
    AudioInfo *microphone = zembrica->audioRoom().microphone()->audioInfo();
    auto dialog = std::make_unique<audioSettingDialog>();
    auto *button = child<QPushButton>(dialog.get(), "MicpushButton");
    button->click();
    EXPECT_TRUE(microphone->monitor);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("正在麦克风测试"));
    QMetaObject::invokeMethod(dialog.get(), "TestMic"); // the 10 seconds are over
    EXPECT_FALSE(microphone->monitor);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("麦克风测试"));
    EXPECT_EQ(child<QProgressBar>(dialog.get(), "progressBarWaveIn")->value(), 30);

    button->click();
    dialog.reset();
    EXPECT_FALSE(microphone->monitor) << "the monitor outlived its dialog";
}

TEST_F(AudioSettings, MicrophoneBarShowsEveryPeakOnItsScale)
{
    if (!zembrica->audioRoom().openAudioDevices())
        GTEST_SKIP() << "no microphone";
    AudioInfo *microphone = zembrica->audioRoom().microphone()->audioInfo();
    // Only the test sets the level: the capture device would write its own.
    microphone->stop();
    audioSettingDialog dialog;
    auto *bar = child<QProgressBar>(&dialog, "progressBarWaveIn");
    const struct {
        int peak;
        int shown;
    } cases[] = {{5000, 5000}, {32767, 10922}, {12000, 10922}, {0, 30}, {10922, 10922}, {29, 30}};
    for (const auto &c : cases) {
        microphone->level = c.peak;
        QMetaObject::invokeMethod(&dialog, "progressTime");
        EXPECT_EQ(bar->value(), c.shown) << "peak " << c.peak;
    }
}

TEST_F(AudioSettings, SpeakerTestPlaysTheFileInSixtyMillisecondSteps)
{
    constexpr int k = 5;
    writeSoundFile(1004 + 960 * k);
    audioSettingDialog dialog;
    SpeakerEvents events;
    dialog.installEventFilter(&events);
    auto *button = child<QPushButton>(&dialog, "WavepushButton");
    const auto started = std::chrono::steady_clock::now();
    button->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("正在音箱测试"));
    ASSERT_TRUE(waitFor([&events] { return events.finished == 1; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(k * 60 - 10));
    EXPECT_EQ(events.progress, k + 1);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("音箱测试"));
    EXPECT_EQ(child<QProgressBar>(&dialog, "progressBarWaveOut")->value(), 30);
}

struct FileCase {
    const char *name;
    int bytes; // -1: no file
};

class SpeakerTestFile : public AudioSettings, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SpeakerTestFile, WithoutSoundTheButtonComesBackAndTheFileIsNamed)
{
    if (GetParam().bytes >= 0)
        writeSoundFile(GetParam().bytes);
    audioSettingDialog dialog;
    SpeakerEvents events;
    dialog.installEventFilter(&events);
    auto *button = child<QPushButton>(&dialog, "WavepushButton");
    button->click();
    ASSERT_TRUE(waitFor([&events] { return events.finished == 1; }, 5s));
    EXPECT_EQ(events.progress, 0);
    EXPECT_TRUE(button->isEnabled());
    auto *box = dialog.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr) << "the user is not told why the test is silent";
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(box->text(), QStringLiteral("无法读取音箱测试声音文件：") + folders_.filePath(QStringLiteral("sound_test.wav")));
}

INSTANTIATE_TEST_SUITE_P(Files, SpeakerTestFile,
                         ::testing::Values(FileCase{"Missing", -1}, FileCase{"UnderOneStep", 1003}),
                         [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// A sound file over a mebibyte plays its beginning instead of nothing.
TEST_F(AudioSettings, SpeakerTestOfALongFilePlaysItsBeginning)
{
    writeSoundFile(2 * 1024 * 1024);
    audioSettingDialog dialog;
    SpeakerEvents events;
    dialog.installEventFilter(&events);
    auto *button = child<QPushButton>(&dialog, "WavepushButton");
    button->click();
    ASSERT_TRUE(waitFor([&events] { return events.progress >= 3; }, 5s));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(child<QProgressBar>(&dialog, "progressBarWaveOut")->value(), 4096);
    EXPECT_EQ(dialog.findChild<QMessageBox *>(), nullptr);
}

TEST_F(AudioSettings, ClosingTheDialogEndsTheSpeakerTest)
{
    writeSoundFile(1004 + 960 * 1000); // about a minute
    auto *dialog = new audioSettingDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<audioSettingDialog> watched = dialog;
    dialog->show();
    child<QPushButton>(dialog, "WavepushButton")->click();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
