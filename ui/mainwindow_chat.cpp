// Sending chat: a line to everybody or to one participant, its echo in the
// notice area and in the chat history; the vote manager's line to
// everybody. The dialog of old lines opens through the dialog openers.
#include "mainwindow.h"

#include "gbktext.h"
#include "dialogopeners.h"
#include "moremsgdialog.h"
#include "wire.h"
#include "zembrica.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTime>

namespace {

const char kEverybody[] = "全部";

QString timeNow()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// The length field is twice the text's UTF-16 length: enough for its GBK
// bytes (two at most per character); the session sends at most 1000 bytes.
int lengthField(const QString &text)
{
    return 2 * static_cast<int>(text.size());
}

} // namespace

void MainWindow::echoChatLine(const QString &echo, const std::string &historyLine)
{
    session_.addOwnChatLine(echo);
    session_.records().chatWriter().add(historyLine);
}

void MainWindow::onClickSend()
{
    const QString entered = chatInput_->text();
    if (entered.isEmpty())
        return;
    const QString text = entered + QLatin1Char('\n');

    char recipient[Wire::kNameSize] = {};
    if (recipientBox_->currentIndex() > 0)
        GbkText::writeField(recipient, Wire::kNameSize, recipientBox_->currentText());
    else if (recipientBox_->currentIndex() == 0)
        GbkText::writeField(recipient, Wire::kNameSize, QString::fromUtf8(kEverybody));

    const QString ownName = session_.ownNameUnicode();
    echoChatLine(QLatin1Char('(') + timeNow() + QStringLiteral(") ") + ownName + QLatin1Char('\n') + text,
                 (ownName + QStringLiteral("\n ") + text).toStdString());
    const QByteArray gbkText = GbkText::fromUnicode(text);
    session_.SendMsgData(recipient, gbkText.constData(), lengthField(text), session_.ownName().data(),
                          session_.roomState().roomId);
    chatInput_->clear();
}

void MainWindow::SendAllUserMSG(const QString &text)
{
    char recipient[Wire::kNameSize] = {};
    GbkText::writeField(recipient, Wire::kNameSize, QString::fromUtf8(kEverybody));
    const QString echo = QLatin1Char('(') + timeNow() + QLatin1Char(')') + session_.ownNameUnicode()
                         + QLatin1Char('\n') + text;
    echoChatLine(echo, echo.toStdString());
    const QByteArray gbkText = GbkText::fromUnicode(text);
    session_.SendMsgData(recipient, gbkText.constData(), lengthField(text), session_.ownName().data(),
                          session_.roomState().roomId);
}

MoreMsgDialog *MainWindow::moreMsgDialog() const
{
    return qobject_cast<MoreMsgDialog *>(openers_->dialog(Opener::MoreMsg));
}
