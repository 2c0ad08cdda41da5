// The meeting window's dialog openers: which dialogs exist in this build
// (registerDialogs), the slots of the menu entries, tool bar actions and
// dock buttons that open them, and the requests some openings send.
#include "mainwindow.h"

#include "ConfContent.h"
#include "aboutdialog.h"
#include "bannerdialog.h"
#include "config.h"
#include "convifdialog.h"
#include "gbktext.h"
#include "loginpwsettingdialog.h"
#include "moremsgdialog.h"
#include "moviedialog.h"
#include "offeredfilename.h"
#include "selsharetypedialog.h"
#include "wire.h"
#include "zembrica.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <optional>

void MainWindow::registerDialogs()
{
    // One line per dialog that exists: DialogOpeners::provide<TheDialog>(
    // opener[, the session's side it takes][, called before showing[, called
    // after showing]]), or how it is made when it takes more. The openers'
    // rules (kept or new, parent, modality, rights) are in dialogopeners.cpp.
    // The file store dialog also sets showDownloadName_ (it shows the name
    // of the file an offer downloads).
    openers_->provide<LoginPWSettingDialog>(Opener::AlterPassWord, LoginPasswordSession::of(session_));
    openers_->provide<aboutDialog>(Opener::About);
    openers_->provide(Opener::BannerSetting, [this](QWidget *parent) -> QDialog * {
        return new BannerDialog(session_.mediaChannels().videoLink(), cameras_.isNetworkCameraOpen, parent);
    });
    openers_->provide(Opener::VideoSetting, [this](QWidget *parent) { return makeVideoSettingDialog(parent); });
    openers_->provide(Opener::OnvifSetting, [this](QWidget *parent) -> QDialog * {
        return new ConvifDialog(session_.cameras().networkCamera(), parent);
    });
    openers_->provide(Opener::MoreMsg, [&session = session_](QWidget *parent) -> QDialog * {
        return new MoreMsgDialog(session.records().chatHistory(), session.records().chatWriter(), parent);
    });
    openers_->provide(
        Opener::MoviePlayer, [this](QWidget *parent) -> QDialog * { return makeMovieDialog(parent); }, {},
        [](QDialog &player) { static_cast<MovieDialog &>(player).SetInitMovieDisplay(); });
    openers_->provide<selShareTypeDialog>(Opener::SpeakRequest, FloorSession::of(session_));
    registerSignVoteDialogs();
    registerFileStore();
    registerInRoomDialogs();
    registerAdministration();
    registerMediaDialogs();
}

QAction *MainWindow::addOpenerAction(QMenu *menu, const QString &text, Opener opener, void (MainWindow::*slot)())
{
    QAction *action = menu->addAction(text);
    connect(action, &QAction::triggered, this, slot);
    openers_->addEntry(opener, action);
    return action;
}

void MainWindow::openerEntry(QAction *action, Opener opener)
{
    openers_->addEntry(opener, action);
}

bool MainWindow::canOpen(Opener opener) const
{
    return openers_->isProvided(opener);
}

QDialog *MainWindow::openDialog(Opener opener)
{
    return openers_->open(opener, session_.roomState().chairman != 0);
}

void MainWindow::OpenVideoSetting() { openDialog(Opener::VideoSetting); }
void MainWindow::OpenAudioSetting() { openDialog(Opener::AudioSetting); }
void MainWindow::OpenSelTurnVideoSetting() { openDialog(Opener::SelTurnVideoSetting); }
void MainWindow::OpenSystemSetting() { openDialog(Opener::SystemSetting); }
void MainWindow::OpenRoomSetting() { openDialog(Opener::RoomSetting); }
void MainWindow::OpenFileShare() { openDialog(Opener::FileShare); }
void MainWindow::OpenAlterPassWord() { openDialog(Opener::AlterPassWord); }
void MainWindow::OpenConferenceManager() { openDialog(Opener::ConferenceManager); }
void MainWindow::OpenP2PConnect() { openDialog(Opener::P2PConnect); }
void MainWindow::OnLostPacket() { openDialog(Opener::LostPacket); }
void MainWindow::OpenNoteDialog() { openDialog(Opener::NoteDialog); }
void MainWindow::OpenVoteManager() { openDialog(Opener::VoteManager); }
void MainWindow::OpenVoting() { openDialog(Opener::Voting); }
void MainWindow::OpenAbout() { openDialog(Opener::About); }
void MainWindow::OpenBannerSetting() { openDialog(Opener::BannerSetting); }
void MainWindow::OpenScreenSettting() { openDialog(Opener::ScreenSetting); }
void MainWindow::OpenMoreMsg() { openDialog(Opener::MoreMsg); }
void MainWindow::OpenSign() { openDialog(Opener::Sign); }

void MainWindow::OpenTurnVideoSetting()
{
    // The rotation is set up on the normal wall, never under the full-screen
    // view: the full-screen window takes the wall back before the dialog.
    if (session_.meeting().isFullVideo && leaveWallFullScreen_)
        leaveWallFullScreen_();
    openDialog(Opener::TurnVideoSetting);
}

void MainWindow::OpenOnvifSetting()
{
    // With the on-screen keyboard the keyboard must stay usable beside it.
    openers_->open(Opener::OnvifSetting, session_.roomState().chairman != 0,
                   session_.streamSettings().isInput ? Qt::WindowModal : Qt::ApplicationModal);
}

void MainWindow::OpenConfSetting()
{
    if (!openDialog(Opener::ConfSetting))
        return;
    // The departments, then the room's settings, which answer into the dialog.
    session_.SendDataType(nullptr, 0, Wire::DepartmentList);
    char roomName[Wire::kNameSize];
    GbkText::writeField(roomName, Wire::kNameSize, session_.roomName());
    CConfContent request;
    request.AddConfContentInfo(GbkText::readField(roomName, Wire::kNameSize).toStdString(), std::string());
    request.FininshAdd();
    const std::string text = request.GetDoc();
    session_.SendDataType(text.data(), static_cast<int>(text.size()), Wire::ConferenceContent);
}

void MainWindow::OpenWeb()
{
    // The address is the deployment's setting; only a web page is opened,
    // so that the setting cannot open a local file or start another handler.
    Config config;
    const QUrl address(config.get(ConfigKeys::webUrl).trimmed(), QUrl::StrictMode);
    const bool isWebPage = address.isValid() && !address.host().isEmpty()
                           && (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"));
    if (!isWebPage) {
        showInformation(QStringLiteral("没有设置公司网址"));
        return;
    }
    QDesktopServices::openUrl(address);
}

// ---------------------------------------------------------------------------
// A file offered to this participant

void MainWindow::setDownloadFileChooser(std::function<QString(const QString &)> chooser)
{
    downloadFileChooser_ = std::move(chooser);
}

void MainWindow::BeginDownloadFile()
{
    // The file store dialog receives the file: without it nothing can be
    // downloaded, and the offers wait.
    if (isShutDown_ || !canOpen(Opener::FileShare) || askingAboutDownload_)
        return;
    // One download at a time: an offer waits until the running one ends
    // (the session offers it again then).
    if (session_.fileDownload().isDownloading())
        return;
    // The oldest offer leaves the list with this question, accepted or not:
    // a declined one never holds the later ones back.
    const std::optional<Zembrica::OfferedFile> waiting = session_.takeOfferedFile();
    if (!waiting)
        return;
    const Zembrica::OfferedFile &offered = *waiting;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("有文件需要下载，请问是否需要下载？"),
                    QMessageBox::NoButton);
    // The question names the file it is about.
    box.setInformativeText(offered.name);
    QPushButton *yes = box.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::NoRole);
    askingAboutDownload_ = true;
    box.exec();
    askingAboutDownload_ = false;
    if (isShutDown_)
        return;
    // Declined, or no place chosen: the next offer's turn.
    if (box.clickedButton() != yes) {
        session_.offerWaitingDownload();
        return;
    }

    // Only a base name is proposed: the name is the server's, never a path.
    const QString proposed = OfferedFileName::baseName(offered.name);
    const QString target = downloadFileChooser_
                               ? downloadFileChooser_(proposed)
                               : QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存文件"), proposed);
    if (target.isEmpty()) {
        session_.offerWaitingDownload();
        return;
    }
    // The name goes back in the bytes it came in.
    CFileShareDataPacketHead head;
    GbkText::writeFieldBytes(head.fileName, sizeof(head.fileName) - 1, offered.gbkName);
    GbkText::writeField(head.roomName, sizeof(head.roomName) - 1, session_.roomName());
    head.status = 0;
    // The server's data name the file in the bytes the request names it.
    if (!session_.fileDownload().start(target, GbkText::readField(head.fileName, sizeof(head.fileName)))) {
        showInformation(QStringLiteral("无法写入文件 ") + target);
        session_.offerWaitingDownload();
        return;
    }

    // The current file store dialog takes the data: the newest one, unless
    // it was closed; then a new one.
    QDialog *store = openers_->dialog(Opener::FileShare);
    if (!store || !session_.dialogReceivers().fileShareDialog.exists())
        store = openDialog(Opener::FileShare);
    if (store && showDownloadName_)
        showDownloadName_(*store, offered.name);
    session_.SendDataType(reinterpret_cast<const char *>(&head), sizeof(head), Wire::FileDownload);
    if (store) {
        store->setModal(true);
        store->show();
    }
}
