// The two docks that carry the participants: the user control dock (six
// command buttons, microphone and playback) and the window's side of the
// user list (UserListDock shows it): what its stream icons switch, and the
// chat's recipients it gives.
#include "mainwindow.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "wire.h"
#include "zembrica.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace {

// Sample peaks below the lower end are noise; the upper end is a third of
// full scale, which a normal voice reaches.
constexpr int kLevelMinimum = 30;
constexpr int kLevelMaximum = 10922;

// The chairman announces video as kind 0 (window 255: none).
constexpr int kChairmanVideo = 0;

constexpr int kDocumentPage = 2;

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

QPushButton *makeIconButton(QWidget *parent, const QString &picture)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("mic"));
    button->setFlat(true);
    const QPixmap pixmap(picture);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    return button;
}

} // namespace

// ---------------------------------------------------------------------------
// User control dock

void MainWindow::InitUserControl()
{
    const struct {
        const char *name;
        const char *text;
    } buttons[] = {
        {"pbutton1", "申请发言"}, {"pbutton2", " 视频设置  "}, {"pbutton3", "分屏布局"},
        {"pbutton4", "监控设置"}, {"pbutton5", " 音频设置  "}, {"pbutton6", "文件共享"},
    };
    for (const auto &entry : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(entry.text), userControlWidget_);
        button->setObjectName(QString::fromUtf8(entry.name));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setStyleSheet(QString::fromUtf8(kButtonStyle));
        controlButtons_.append(button);
    }

    layoutButtonMenu_ = new QMenu(this);
    layoutButtonMenu_->setFont(appFont);
    layoutButtonMenu_->setContentsMargins(0, 0, 0, 0);
    layoutButtonMenu_->setFixedWidth(150);
    addLayoutEntries(layoutButtonMenu_);
    SetMenuQSS(layoutButtonMenu_, 0);
    controlButtons_[2]->setMenu(layoutButtonMenu_);

    microphoneButton_ = makeIconButton(userControlWidget_, QStringLiteral(":/mic.bmp"));
    connect(microphoneButton_, &QPushButton::clicked, this, [this] {
        OpenCloseMIC();
        // The permission dialog tells the room itself; the dock's button does it here.
        session_.announceOwnStream(Wire::KindAudio);
    });
    playbackButton_ = makeIconButton(userControlWidget_, QStringLiteral(":/volume.bmp"));
    connect(playbackButton_, &QPushButton::clicked, this, &MainWindow::OpenCloseVol);
    microphoneSlider_ = makeSlider(userControlWidget_);
    playbackSlider_ = makeSlider(userControlWidget_);
    microphoneLevelBar_ = makeLevelBar(userControlWidget_);
    speakerLevelBar_ = makeLevelBar(userControlWidget_);
}

void MainWindow::SetUserControl()
{
    auto *grid = static_cast<QGridLayout *>(userControlWidget_->layout());
    for (int i = 0; i < controlButtons_.size(); ++i)
        grid->addWidget(controlButtons_[i], (i / 3) * 2, (i % 3) * 2, 2, 2);
    grid->addWidget(microphoneButton_, 4, 0);
    grid->addWidget(microphoneSlider_, 4, 1);
    grid->addWidget(microphoneLevelBar_, 4, 2, 1, 4);
    grid->addWidget(playbackButton_, 5, 0);
    grid->addWidget(playbackSlider_, 5, 1);
    grid->addWidget(speakerLevelBar_, 5, 2, 1, 4);
}

void MainWindow::connectControlButtons()
{
    // The menus are made after the dock: each button then takes on the
    // entry of the same command, enabled exactly while that entry is.
    const struct {
        int button;
        const char *menu;
        const char *entry;
    } commands[] = {
        {1, "用户控制", "申请发言"}, {2, "系统设置", "视频设置"}, {4, "系统设置", "监控摄像机设置"},
        {5, "系统设置", "音频设置"}, {6, "数据功能", "文件共享"},
    };
    for (const auto &command : commands) {
        QAction *entry = nullptr;
        for (QAction *top : menuBar()->actions()) {
            if (top->text() != QString::fromUtf8(command.menu) || !top->menu())
                continue;
            for (QAction *action : top->menu()->actions()) {
                if (action->text() == QString::fromUtf8(command.entry))
                    entry = action;
            }
        }
        QPushButton *button = controlButton(command.button);
        if (!entry) {
            button->setEnabled(false);
            continue;
        }
        connect(button, &QPushButton::clicked, entry, &QAction::trigger);
        button->setEnabled(entry->isEnabled());
        connect(entry, &QAction::changed, button, [button, entry] { button->setEnabled(entry->isEnabled()); });
    }
}

// ---------------------------------------------------------------------------
// User list

void MainWindow::SetTableData()
{
    chat_->setRecipients(participants_->rebuild());
}

UserListDock::Hooks MainWindow::userListHooks()
{
    UserListDock::Hooks hooks;
    hooks.ownName = [&session = session_] { return session.ownNameUnicode(); };
    hooks.isVideoWatched = [&session = session_](const char *name) { return session.isHasVideoPlay(name); };
    hooks.maySwitchStreams = [&session = session_] { return !session.roomMode || session.chairman; };
    hooks.switchStream = [this](const QString &kind, const char *name, bool played) {
        if (kind == QLatin1String("video"))
            toggleVideo(name, played);
        else if (kind == QLatin1String("audio"))
            // The session's switch keeps the list, the server and, from the
            // chairman, the room in step (announced as kind 1, window 255).
            session_.SendUserListData(name, kind, played ? 0 : 1);
        else
            toggleShare(kind, name, played);
    };
    hooks.refuse = [this](const QString &text) { showInformation(text); };
    return hooks;
}

void MainWindow::toggleVideo(const char *name, bool watched)
{
    if (watched) {
        session_.unSelectPlayer(name, Wire::KindVideo);
        if (session_.chairman)
            session_.SendChairmanSelUserData(name, kChairmanVideo, 0, Wire::kNoWindow);
        return;
    }
    // Always one of the wall's tiles, also while the split-screen state
    // makes the tile count 100.
    const int tiles = session_.meeting.wallTilesShown();
    const int tile = session_.SearchWindowID(session_.ownWindowIndex, tiles);
    session_.ownWindowIndex = tile;
    session_.OpenVideoPlayer(name, tile);
    session_.ownWindowIndex = (tile + 1) % tiles;
    if (session_.chairman && !session_.meeting.isFPScreen)
        session_.SendChairmanSelUserData(name, kChairmanVideo, 1, tile);
    if (tabWidget_->currentIndex() != 0)
        tabWidget_->setCurrentIndex(0);
}

void MainWindow::toggleShare(const QString &kind, const char *name, bool watched)
{
    const bool document = kind == QLatin1String("file");
    CFFmpgLink *channel = document ? session_.fileLink : session_.screenLink;
    if (watched) {
        session_.SendUserListData(name, kind, 0);
        if (channel)
            channel->showEnabled = 0;
        (document ? documentShareLabel() : screenShareLabel())->setPixmap(QPixmap());
        return;
    }
    if (channel)
        channel->showEnabled = 1;
    session_.SendUserListData(name, kind, 1);
    // A screen's page comes forward when the screen arrives (the session's event).
    if (!document)
        return;
    if (tabWidget_->currentIndex() != kDocumentPage)
        tabWidget_->setCurrentIndex(kDocumentPage);
    // The remote document shows instead of an embedded office window.
    if (GbkText::readFieldUnicode(name, Wire::kNameSize) != session_.ownNameUnicode())
        SetWPSVisable(0);
}

void MainWindow::onListMenuRequested(const QPoint &point)
{
    participants_->showFindMenu(point);
}
