// The window's side of the two docks that carry the participants
// (UserControlDock and UserListDock show them): the control buttons take
// their menu entries' commands, the list's stream icons switch streams
// through the session, and the list gives the chat its recipients.
#include "mainwindow.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "wire.h"
#include "zembrica.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

namespace {
// The chairman announces video as kind 0 (window 255: none).
constexpr int kChairmanVideo = 0;
constexpr int kDocumentPage = 2;
} // namespace

// ---------------------------------------------------------------------------
// User control dock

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
        QPushButton *button = controls_->button(command.button);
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
        if (session_.roomState().chairman)
            session_.SendChairmanSelUserData(name, kChairmanVideo, 0, Wire::kNoWindow);
        return;
    }
    // Always one of the wall's tiles, also while the split-screen state
    // makes the tile count 100.
    const int tiles = session_.meeting().wallTilesShown();
    const int tile = session_.SearchWindowID(session_.roomState().ownWindowIndex, tiles);
    session_.roomState().ownWindowIndex = tile;
    session_.OpenVideoPlayer(name, tile);
    session_.roomState().ownWindowIndex = (tile + 1) % tiles;
    if (session_.roomState().chairman && !session_.meeting().isFPScreen)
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

void MainWindow::onListMenuRequested(const QPoint &point)
{
    participants_->showFindMenu(point);
}
