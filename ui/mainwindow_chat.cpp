// The window's side of the chat (ChatPanel does the rest): what the panel
// asks of the session, and the Parts' send commands. The dialog of old lines
// opens through the dialog openers.
#include "mainwindow.h"

#include "chatpanel.h"
#include "dialogopeners.h"
#include "moremsgdialog.h"
#include "zembrica.h"

ChatPanel::Session MainWindow::chatSession()
{
    ChatPanel::Session road;
    road.ownName = [&session = session_] { return session.ownNameUnicode(); };
    road.send = [&session = session_](const char *recipient, const QByteArray &gbkText, int lengthField) {
        session.SendMsgData(recipient, gbkText.constData(), lengthField, session.ownName().data(), session.roomState().roomId);
    };
    road.echo = [&session = session_](const QString &echo) { session.addOwnChatLine(echo); };
    return road;
}

void MainWindow::onClickSend()
{
    chat_->sendEnteredLine();
}

void MainWindow::SendAllUserMSG(const QString &text)
{
    chat_->sendToEverybody(text);
}

MoreMsgDialog *MainWindow::moreMsgDialog() const
{
    return qobject_cast<MoreMsgDialog *>(openers_->dialog(Opener::MoreMsg));
}
