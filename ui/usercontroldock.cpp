// The meeting window's user control dock (see the header).
#include "usercontroldock.h"

#include "audioroom.h"
#include "levelbar.h"
#include "meetingstate.h"
#include "streamsettings.h"

#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

// Sample peaks below the lower end are noise; the upper end is a third of
// full scale, which a normal voice reaches.
constexpr int kLevelMinimum = 30;
constexpr int kLevelMaximum = 10922;

// How long after switching off showSwitched clears the device's level once more.
constexpr int kCleanUpDelayMs = 500;

const char kButtonStyle[] = "QPushButton{color: #000000; background-image: url(:/images/button1.png);"
                            " border-radius: 5px; border: 1px solid rgb(112,112,112); padding: 5px;}"
                            "QPushButton:hover{background-image: url(:/images/button2.png);"
                            " border-color: rgb(112,112,112);}"
                            "QPushButton:pressed{background-image: url(:/images/button3.png);"
                            " border-color: rgb(112,112,112);}";
const char kSliderStyle[] = "QSlider {    border: 1px solid #999999;    background: white;}";

QProgressBar *makeLevelBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(kLevelMinimum, kLevelMaximum);
    bar->setTextVisible(false);
    bar->setAlignment(Qt::AlignVCenter);
    bar->setFixedHeight(12);
    return bar;
}

QSlider *makeSlider(QWidget *parent)
{
    // It only shows whether the device is on (100) or off (0).
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setFixedHeight(8);
    slider->setRange(0, 100);
    slider->setValue(100);
    slider->setStyleSheet(QString::fromUtf8(kSliderStyle));
    return slider;
}

void setButtonPicture(QPushButton *button, const QString &picture)
{
    // The icon size is set to the picture's own size; with the style's default size a larger
    // picture would be scaled down.
    const QPixmap pixmap(picture);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
}

QPushButton *makeIconButton(QWidget *parent, const QString &picture)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("mic"));
    button->setFlat(true);
    setButtonPicture(button, picture);
    return button;
}

} // namespace

UserControlDock::UserControlDock(QWidget &contents, QMenu &layoutMenu, StreamSettings &settings, MeetingState &meeting,
                                 AudioRoom &audio, std::function<void(const QString &)> notice)
    : settings_(settings), meeting_(meeting), audio_(audio), notice_(std::move(notice))
{
    // The order of this table is the numbering: entry 0 is "pbutton1", button(1) returns it, and
    // the grid position below is worked out from the same index. Moving an entry changes all of
    // these together.
    const struct {
        const char *name;
        const char *text;
    } buttons[] = {
        {"pbutton1", "申请发言"}, {"pbutton2", " 视频设置  "}, {"pbutton3", "分屏布局"},
        {"pbutton4", "监控设置"}, {"pbutton5", " 音频设置  "}, {"pbutton6", "文件共享"},
    };
    for (const auto &entry : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(entry.text), &contents);
        button->setObjectName(QString::fromUtf8(entry.name));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setStyleSheet(QString::fromUtf8(kButtonStyle));
        buttons_.append(button);
    }
    // Index 2 is "pbutton3", the layout button; the menu stays the caller's.
    buttons_[2]->setMenu(&layoutMenu);

    microphoneButton_ = makeIconButton(&contents, QStringLiteral(":/mic.bmp"));
    playbackButton_ = makeIconButton(&contents, QStringLiteral(":/volume.bmp"));
    // The playback button is wired to its switch here. The microphone button gets no connection in
    // this constructor; it is reached through microphoneButton().
    QObject::connect(playbackButton_, &QPushButton::clicked, playbackButton_, [this] { switchPlayback(); });
    microphoneSlider_ = makeSlider(&contents);
    playbackSlider_ = makeSlider(&contents);
    microphoneLevelBar_ = makeLevelBar(&contents);
    speakerLevelBar_ = makeLevelBar(&contents);

    // The contents must already have a QGridLayout when the dock is built; the static cast does
    // not check the type.
    auto *grid = static_cast<QGridLayout *>(contents.layout());
    for (int i = 0; i < buttons_.size(); ++i)
        grid->addWidget(buttons_[i], (i / 3) * 2, (i % 3) * 2, 2, 2);
    // The command buttons stand three to a line, each two rows high and two columns wide: index 4
    // lands at row (4 / 3) * 2 = 2, column (4 % 3) * 2 = 2. Six of them fill rows 0 to 3, so the
    // device rows start at 4. A level bar covers columns 2 to 5 and ends flush with the third
    // button.
    grid->addWidget(microphoneButton_, 4, 0);
    grid->addWidget(microphoneSlider_, 4, 1);
    grid->addWidget(microphoneLevelBar_, 4, 2, 1, 4);
    grid->addWidget(playbackButton_, 5, 0);
    grid->addWidget(playbackSlider_, 5, 1);
    grid->addWidget(speakerLevelBar_, 5, 2, 1, 4);
}

// Defined outside the unnamed namespace because the header declares it as a global type; inside,
// it would be a different type and showSwitched could not take it.
struct DeviceSwitchTexts {
    const char *onPicture;
    const char *offPicture;
    const char *onNotice;
    const char *offNotice;
};

namespace {

const DeviceSwitchTexts kMicrophoneTexts{":/mic.bmp", ":/micmute.bmp", "提示：已经打开本地麦克风的采集 ",
                                   "提示：已经关闭本地麦克风的采集 "};
const DeviceSwitchTexts kPlaybackTexts{":/volume.bmp", ":/volumemute.bmp", "提示：已经打开本地声音的播放 ",
                                 "提示：已经关闭本地声音的播放 "};

} // namespace

// Shows a switch that has already been made: the callers set their flags first, and isOn reads
// them back later. Switching on is finished at once, while switching off leaves a delayed second
// clean-up. That timer has the button as its context, so it does not fire once the button is
// deleted. The row is copied into it, as the caller's is a temporary.
void UserControlDock::showSwitched(const DeviceRow &row, const DeviceSwitchTexts &texts, bool on,
                                   std::function<bool()> isOn, std::function<void()> clearLevel)
{
    if (on) {
        setButtonPicture(row.button, QString::fromUtf8(texts.onPicture));
        row.slider->setValue(100);
        notice_(QString::fromUtf8(texts.onNotice));
        return;
    }
    setButtonPicture(row.button, QString::fromUtf8(texts.offPicture));
    row.bar->setValue(0);
    row.slider->setValue(0);
    notice_(QString::fromUtf8(texts.offNotice));
    // A frame captured or played just before stays out of the bar; switched
    // on again meanwhile, the bar and the slider are left as they are.
    QTimer::singleShot(kCleanUpDelayMs, row.button, [row, isOn = std::move(isOn), clearLevel = std::move(clearLevel)] {
        // Asked when the timer fires, not when the switch was made. Off at 0 ms and on again at
        // 200 ms means that at 500 ms nothing is cleared.
        if (isOn())
            return;
        // The stored level is cleared along with the bar, otherwise the next showLevels would draw
        // it again.
        clearLevel();
        row.bar->setValue(0);
        row.slider->setValue(0);
        // Rewinds the bar to before its minimum, so it shows no level at all.
        row.bar->reset();
    });
}

void UserControlDock::switchMicrophone()
{
    // Zero is off and any other value is on. stopSendingMicrophone is the inverse of sendAudio, so
    // both have to change together: switching on gives 1 and 0, switching off gives 0 and 1.
    const bool on = settings_.sendAudio == 0;
    settings_.sendAudio = on ? 1 : 0;
    meeting_.stopSendingMicrophone = on ? 0 : 1;
    showSwitched({microphoneButton_, microphoneSlider_, microphoneLevelBar_}, kMicrophoneTexts, on,
                 [this] { return settings_.sendAudio != 0; }, [this] { audio_.clearMicrophoneLevel(); });
}

void UserControlDock::switchPlayback()
{
    const bool on = settings_.receiveAudio == 0;
    settings_.receiveAudio = on ? 1 : 0;
    showSwitched({playbackButton_, playbackSlider_, speakerLevelBar_}, kPlaybackTexts, on,
                 [this] { return settings_.receiveAudio != 0; }, [this] { audio_.clearSpeakerLevel(); });
}

// Draws whatever levels the audio room holds, without asking whether the device is on. That is why
// showSwitched clears the stored level after switching off.
void UserControlDock::showLevels()
{
    // A loud voice fills a bar, silence empties it.
    showPeakLevel(microphoneLevelBar_, audio_.microphoneLevel());
    showPeakLevel(speakerLevelBar_, audio_.speakerLevel());
}
