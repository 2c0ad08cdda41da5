// The two docks that carry the participants: the user control dock (six
// command buttons, microphone and playback) and the user list, one row per
// participant with a chairman mark, the name and four stream icons that
// start and stop watching or hearing that stream. The list also fills the
// chat's recipient box and can find a participant by name.
#include "mainwindow.h"

#include "clickedlabel.h"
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

// One stream of the row: its kind word, the has-no test, its two pictures
// and the refusal of a click in chairman-control mode.
struct StreamIcon {
    const char *kind;
    bool (Zembrica::*hasNo)(const char *) const;
    const char *playing;
    const char *notPlaying;
    const char *refusal;
};

const StreamIcon kStreamIcons[] = {
    {"audio", &Zembrica::isHasNoAudio, ":/mic1.png", ":/micmute1.png", "主席控制模式下，观众不能自由切换音频 "},
    {"video", &Zembrica::isHasNoVideo, ":/video.bmp", ":/videono.bmp", "主席控制模式下，观众不能自由切换视频 "},
    {"file", &Zembrica::isHasNoFile, ":/file.bmp", ":/fileno.bmp", "主席控制模式下，观众不能自由切换文档共享 "},
    {"screen", &Zembrica::isHasNoScreen, ":/screen.bmp", ":/screenno.bmp", "主席控制模式下，观众不能自由切换屏幕共享 "},
};

const StreamIcon *streamIcon(const QString &kind)
{
    for (const StreamIcon &stream : kStreamIcons) {
        if (kind == QLatin1String(stream.kind))
            return &stream;
    }
    return nullptr;
}

// Whether the stream is played here now (the play lists; video: a tile).
bool isPlayed(const Zembrica &session, const QString &kind, const char *name)
{
    if (kind == QLatin1String("audio"))
        return session.isHasAudioPlay(name);
    if (kind == QLatin1String("video"))
        return session.isHasVideoPlay(name);
    if (kind == QLatin1String("file"))
        return session.isHasFilePlay(name);
    return session.isHasScreenPlay(name);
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
    // The recipient chosen stays chosen while that participant is here: a
    // join or a leave must not turn a private line into one to everybody.
    const QString chosenRecipient = recipientBox_->currentIndex() > 0 ? recipientBox_->currentText() : QString();
    recipientBox_->clear();
    recipientBox_->addItem(QStringLiteral("全部"));

    const std::vector<CPlayerData> users = session_.userListSnapshot();
    userListDock_->setWindowTitle(QStringLiteral("用户信息(") + QString::number(users.size()) + QStringLiteral("人)"));
    userList_->clear();
    const QString ownName = session_.ownNameUnicode();
    for (int row = 0; row < static_cast<int>(users.size()); ++row) {
        const QString name = GbkText::readFieldUnicode(users[row].userName, Wire::kNameSize);
        auto *item = new QListWidgetItem(userList_);
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        item->setSizeHint(QSize(210, 42));
        item->setData(Qt::UserRole, name);
        item->setData(Qt::UserRole + 1, name.left(3).toInt());
        userList_->setItemWidget(item, makeUserRow(users[row], row));
        if (name != ownName)
            recipientBox_->addItem(name);
    }
    const int chosen = chosenRecipient.isEmpty() ? -1 : recipientBox_->findText(chosenRecipient);
    if (chosen > 0)
        recipientBox_->setCurrentIndex(chosen);
}

QWidget *MainWindow::makeUserRow(const CPlayerData &user, int row)
{
    const QByteArray gbkName = GbkText::readField(user.userName, Wire::kNameSize);
    auto *rowWidget = new QWidget(userList_);
    auto *box = new QHBoxLayout(rowWidget);
    box->setAlignment(Qt::AlignTop);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(3);

    auto *chairmanMark = new QLabel(rowWidget);
    chairmanMark->setMaximumWidth(25);
    chairmanMark->setPixmap(QPixmap(session_.isHasChairManPlay(user.userName) ? QStringLiteral(":/chairman.bmp")
                                                                             : QStringLiteral(":/chairmanno.bmp")));
    box->addWidget(chairmanMark);

    auto *name = new QLabel(rowWidget);
    name->setTextFormat(Qt::PlainText); // a name from the network is never markup
    name->setFixedWidth(105);
    name->setText(GbkText::toUnicode(gbkName));
    box->addWidget(name);

    for (const StreamIcon &stream : kStreamIcons) {
        auto *icon = new ClickedLabel(rowWidget);
        icon->setProperty("Index", QString::number(row));
        icon->setProperty("property", QString::fromUtf8(stream.kind));
        icon->userName = gbkName;
        if (!(session_.*stream.hasNo)(user.userName)) {
            const bool played = isPlayed(session_, QString::fromUtf8(stream.kind), user.userName);
            icon->setPixmap(QPixmap(QString::fromUtf8(played ? stream.playing : stream.notPlaying)));
        }
        connect(icon, &ClickedLabel::released, this, &MainWindow::onStreamIconClicked);
        box->addWidget(icon);
    }
    return rowWidget;
}

void MainWindow::refuseInControlMode(const QString &text)
{
    showInformation(text);
}

void MainWindow::onStreamIconClicked(ClickedLabel *icon)
{
    bool isNumber = false;
    const int row = icon->property("Index").toString().toInt(&isNumber);
    const QByteArray gbkName = isNumber ? session_.returnPlayerName(row) : QByteArray();
    // The list changed since the row was made (a join sorted in, a leave):
    // the click names nobody, or somebody else.
    if (gbkName.isEmpty() || gbkName != icon->userName)
        return;
    const QString kind = icon->property("property").toString();
    const StreamIcon *stream = streamIcon(kind);
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, gbkName);
    // A stream the user does not offer: no refusal either.
    if (!stream || (session_.*stream->hasNo)(name))
        return;
    if (session_.roomState().roomMode && !session_.roomState().chairman) {
        refuseInControlMode(QString::fromUtf8(stream->refusal));
        return;
    }
    const bool played = isPlayed(session_, kind, name);
    icon->setPixmap(QPixmap(QString::fromUtf8(played ? stream->notPlaying : stream->playing)));
    if (kind == QLatin1String("video"))
        toggleVideo(name, played);
    else if (kind == QLatin1String("audio"))
        // The session's switch keeps the list, the server and, from the
        // chairman, the room in step (announced as kind 1, window 255).
        session_.SendUserListData(name, kind, played ? 0 : 1);
    else
        toggleShare(kind, name, played);
}

void MainWindow::toggleVideo(const char *name, bool watched)
{
    if (watched) {
        session_.unSelectPlayer(name, Wire::KindVideo);
        if (session_.roomState().chairman)
            session_.SendChairmanSelUserData(name, kChairmanVideo, 0, Wire::kNoWindow);
        return;
    }
    // Always one of the wall's tiles, also while the split-screen state
    // makes the tile count 100.
    const int tiles = session_.meeting.wallTilesShown();
    const int tile = session_.SearchWindowID(session_.roomState().ownWindowIndex, tiles);
    session_.roomState().ownWindowIndex = tile;
    session_.OpenVideoPlayer(name, tile);
    session_.roomState().ownWindowIndex = (tile + 1) % tiles;
    if (session_.roomState().chairman && !session_.meeting.isFPScreen)
        session_.SendChairmanSelUserData(name, kChairmanVideo, 1, tile);
    if (tabWidget_->currentIndex() != 0)
        tabWidget_->setCurrentIndex(0);
}

void MainWindow::toggleShare(const QString &kind, const char *name, bool watched)
{
    const bool document = kind == QLatin1String("file");
    CFFmpgLink &channel = session_.mediaChannels().shareLink(document);
    if (watched) {
        session_.SendUserListData(name, kind, 0);
        channel.showEnabled = 0;
        (document ? documentShareLabel() : screenShareLabel())->setPixmap(QPixmap());
        return;
    }
    channel.showEnabled = 1;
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

// ---------------------------------------------------------------------------
// Finding a participant

void MainWindow::onListMenuRequested(const QPoint &point)
{
    const QListWidgetItem *item = userList_->itemAt(point);
    if (!item)
        return;
    // Taken now: the list may be rebuilt while the menu and the box are open.
    const QString clickedName = item->data(Qt::UserRole).toString();
    QMenu menu(this);
    const QAction *find = menu.addAction(QStringLiteral("查找用户…"));
    if (menu.exec(userList_->viewport()->mapToGlobal(point)) != find)
        return;

    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("查找用户"));
    dialog.setLabelText(QStringLiteral("输入用户名："));
    dialog.setTextValue(clickedName);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setOkButtonText(QStringLiteral("查找"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString wanted = dialog.textValue();
    if (wanted.isEmpty())
        return;
    for (int row = 0; row < userList_->count(); ++row) {
        QListWidgetItem *candidate = userList_->item(row);
        if (candidate->data(Qt::UserRole).toString() != wanted)
            continue;
        candidate->setFlags(candidate->flags() | Qt::ItemIsSelectable);
        userList_->setCurrentItem(candidate);
        userList_->scrollToItem(candidate, QAbstractItemView::EnsureVisible);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("未找到用户：") + wanted,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
