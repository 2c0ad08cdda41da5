/*
 * Applies and saves the gain-control and echo-cancellation switches as they are clicked, and runs
 * the two device tests. The microphone test is driven by two timers, one polling the level and one
 * ending the test. The speaker test reports its levels and its end through events_, and event()
 * turns them into bar and button changes. Each start disables its button and only the matching end
 * enables it again, so a started test must reach its end handler.
 */
#include "audiosettingdialog.h"

#include "apppaths.h"
#include "audioroom.h"
#include "config.h"
#include "customevents.h"
#include "ffmpeglink.h"
#include "informationbox.h"
#include "levelbar.h"
#include "ui_audiosettingdialog.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QTimer>

namespace {

constexpr int kInputLevelFloor = 30;
// A third of kOutputLevelTop: a value of 5476 fills half of the input bar but about 17 % of the
// output bar.
constexpr int kInputLevelTop = 10922;
constexpr int kOutputLevelTop = 32767;
constexpr int kMicPeriodMs = 200;
constexpr int kMicTestMs = 10000;

void fillDevices(AudioDevices &devices, QComboBox *box, QAudio::Mode mode, int index)
{
    for (const QAudioDeviceInfo &device : devices.availableDevices(mode))
        box->addItem(device.deviceName(), QVariant::fromValue(device));
    // The setting is a position in the list, not a device name. With two devices, -1 or 2 is out
    // of range and leaves the box's own selection.
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

} // namespace

audioSettingDialog::audioSettingDialog(AudioRoom &audio, CFFmpgLink &videoLink, QWidget *parent)
    : QDialog(parent)
    , audio_(audio)
    , videoLink_(videoLink)
    , ui(std::make_unique<Ui::audioSettingDialog>())
    , speakerSound_(audio.audioDevices())
{
    // setupUi also connects the on_..._clicked slots by name, so renaming a button or its slot
    // silently breaks the link.
    ui->setupUi(this);
    setFixedSize(size());

    Config config;
    fillDevices(audio_.audioDevices(), ui->audioInPut_cb, QAudio::AudioInput,
                config.get(ConfigKeys::audioInputID));
    fillDevices(audio_.audioDevices(), ui->audioOutPut_cb, QAudio::AudioOutput,
                config.get(ConfigKeys::audioOutputID));

    ui->progressBarWaveIn->setRange(kInputLevelFloor, kInputLevelTop);
    // QProgressBar ignores values below its minimum, so the bars rest at 30 rather than 0.
    ui->progressBarWaveIn->setValue(kInputLevelFloor);
    ui->progressBarWaveOut->setRange(kInputLevelFloor, kOutputLevelTop);
    ui->progressBarWaveOut->setValue(kInputLevelFloor);

    ui->agc_checkBox->setChecked(config.get(ConfigKeys::isAGC) != 0);
    ui->aec_checkBox->setChecked(config.get(ConfigKeys::isAEC) != 0);

    connect(&speakerSound_, &MessageSound::finished, this,
            [this] { events_.post(ZEvent::SpeakerTestFinished); });
    events_.set(this);
}

// An active micEnd_ marks a running microphone test; once TestMic has run, the monitor is already
// off.
audioSettingDialog::~audioSettingDialog()
{
    // Both tests end with the dialog: nothing is left running for a window
    // that is gone.
    if (micEnd_ && micEnd_->isActive())
        setMonitor(false);
    // The level callback holds a pointer to events_, so the player closes before the target is
    // cleared.
    speakerSound_.close();
    events_.clear(this);
}

QString audioSettingDialog::soundTestPath()
{
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("sound_test.wav"));
}

void audioSettingDialog::on_OK_pb_clicked()
{
    close();
}

void audioSettingDialog::on_cancel_pb_clicked()
{
    close();
}

void audioSettingDialog::on_agc_checkBox_clicked()
{
    // Kept only: no part of the audio path applies a gain control.
    const bool on = ui->agc_checkBox->isChecked();
    videoLink_.SetAGC(on);
    Config().set(ConfigKeys::isAGC, on ? 1 : 0);
}

void audioSettingDialog::on_aec_checkBox_clicked()
{
    // The microphone path and the mixing thread obey it from their next frame.
    const bool on = ui->aec_checkBox->isChecked();
    audio_.echoCancellers().isAEC = on ? 1 : 0;
    Config().set(ConfigKeys::isAEC, on ? 1 : 0);
}

void audioSettingDialog::setMonitor(bool on)
{
    audio_.setMicrophoneMonitor(on);
}

void audioSettingDialog::on_MicpushButton_clicked()
{
    // Checked before the button is disabled, since after this return no timer would enable it
    // again.
    if (ui->audioInPut_cb->count() == 0) {
        showInformationBox(this, QStringLiteral("无音频输入设备，不能进行测试 "));
        return;
    }
    ui->MicpushButton->setText(QStringLiteral("正在麦克风测试"));
    ui->MicpushButton->setEnabled(false);
    delete micPeriod_;
    micPeriod_ = new QTimer(this);
    connect(micPeriod_, SIGNAL(timeout()), this, SLOT(progressTime()));
    micPeriod_->start(kMicPeriodMs);
    setMonitor(true);
    delete micEnd_;
    micEnd_ = new QTimer(this);
    micEnd_->setSingleShot(true);
    connect(micEnd_, SIGNAL(timeout()), this, SLOT(TestMic()));
    micEnd_->start(kMicTestMs);
}

void audioSettingDialog::progressTime()
{
    showPeakLevel(ui->progressBarWaveIn, audio_.microphoneLevel());
}

void audioSettingDialog::TestMic()
{
    // Polling stops before the bar is reset, or a later tick could raise it again.
    if (micPeriod_)
        micPeriod_->stop();
    setMonitor(false);
    ui->progressBarWaveIn->setValue(kInputLevelFloor);
    ui->MicpushButton->setText(QStringLiteral("麦克风测试"));
    ui->MicpushButton->setEnabled(true);
}

void audioSettingDialog::on_WavepushButton_clicked()
{
    if (ui->audioOutPut_cb->count() == 0) {
        showInformationBox(this, QStringLiteral("无音频输出设备，不能进行测试 "));
        return;
    }
    ui->WavepushButton->setText(QStringLiteral("正在音箱测试"));
    ui->WavepushButton->setEnabled(false);
    // The callback captures the road alone and touches no widget, because it runs outside the GUI
    // thread.
    const EventTarget *road = &events_;
    if (speakerSound_.play(soundTestPath(), [road](int level) { road->post(ZEvent::SpeakerTestProgress, level); }))
        return;
    // Nothing plays; the test still ends. A file without sound is named.
    events_.post(ZEvent::SpeakerTestFinished);
    // A play that fails although the file has sound ends without a message.
    if (!MessageSound::hasSound(soundTestPath()))
        showInformationBox(this, QStringLiteral("无法读取音箱测试声音文件：") + soundTestPath());
}

bool audioSettingDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::SpeakerTestProgress:
        // The type read here must match the int posted by the level callback.
        showPeakLevel(ui->progressBarWaveOut, ZEvent::payloadOf<int>(event));
        return true;
    case ZEvent::SpeakerTestFinished:
        // The output stays open for the next test; the dialog closes it.
        ui->progressBarWaveOut->setValue(kInputLevelFloor);
        ui->WavepushButton->setText(QStringLiteral("音箱测试"));
        ui->WavepushButton->setEnabled(true);
        return true;
    default:
        return QDialog::event(event);
    }
}
