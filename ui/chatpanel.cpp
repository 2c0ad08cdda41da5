// The meeting window's chat and notices (see the header).
#include "chatpanel.h"

#include "chathistorywriter.h"
#include "gbktext.h"
#include "wire.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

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

ChatPanel::ChatPanel(QWidget &contents, const QFont &font, Session session, ChatHistoryWriter &history)
    : session_(std::move(session)), history_(history)
{
    auto *box = new QVBoxLayout(&contents);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    noticeArea_ = new QTextEdit(&contents);
    noticeArea_->setReadOnly(true);
    // Notices carry remote names and chat: never interpreted as markup.
    noticeArea_->setAcceptRichText(false);
    noticeArea_->setFont(font);
    noticeArea_->setMaximumWidth(250);
    noticeArea_->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid rgb(135,136,140); }"));
    chatInput_ = new QLineEdit(&contents);
    chatInput_->setFont(font);
    // 499 characters and the line feed fit the 1000 bytes a line carries
    // (two per character at most): what is echoed is what is sent.
    chatInput_->setMaxLength(499);
    chatInput_->setMaximumWidth(250);
    chatInput_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(135,136,140); }"));
    recipientBox_ = new QComboBox(&contents);
    recipientBox_->setFrame(true);
    sendButton_ = new QPushButton(QStringLiteral("发送"), &contents);
    sendButton_->setStyleSheet(QStringLiteral(
        "QPushButton{color: black; background-image: url(:/images/button1.png); border-radius: 5px;"
        " border: 1px solid rgb(112,112,112); padding: 5px;}"
        "QPushButton:hover{background-image: url(:/images/button2.png);}"
        "QPushButton:pressed{background-image: url(:/images/button3.png);}"));
    auto *sendRow = new QHBoxLayout();
    sendRow->addWidget(recipientBox_, 1);
    sendRow->addWidget(sendButton_);
    box->addWidget(noticeArea_, 1);
    box->addWidget(chatInput_);
    box->addLayout(sendRow);
}

void ChatPanel::echoLine(const QString &echo, const std::string &historyLine)
{
    session_.echo(echo);
    history_.add(historyLine);
}

void ChatPanel::sendEnteredLine()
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

    const QString ownName = session_.ownName();
    echoLine(QLatin1Char('(') + timeNow() + QStringLiteral(") ") + ownName + QLatin1Char('\n') + text,
             (ownName + QStringLiteral("\n ") + text).toStdString());
    session_.send(recipient, GbkText::fromUnicode(text), lengthField(text));
    chatInput_->clear();
}

void ChatPanel::sendToEverybody(const QString &text)
{
    char recipient[Wire::kNameSize] = {};
    GbkText::writeField(recipient, Wire::kNameSize, QString::fromUtf8(kEverybody));
    const QString echo = QLatin1Char('(') + timeNow() + QLatin1Char(')') + session_.ownName() + QLatin1Char('\n') + text;
    echoLine(echo, echo.toStdString());
    session_.send(recipient, GbkText::fromUnicode(text), lengthField(text));
}

void ChatPanel::showNotice(const QString &line)
{
    // Each line is added at the end, whatever the user selected meanwhile;
    // the lines run on as they always have (a chat line ends without a break).
    QTextCursor end(noticeArea_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    noticeArea_->moveCursor(QTextCursor::End);
}

void ChatPanel::setRecipients(const QStringList &others)
{
    // The recipient chosen stays chosen while that participant is here: a
    // join or a leave must not turn a private line into one to everybody.
    const QString chosen = recipientBox_->currentIndex() > 0 ? recipientBox_->currentText() : QString();
    recipientBox_->clear();
    recipientBox_->addItem(QString::fromUtf8(kEverybody));
    recipientBox_->addItems(others);
    const int index = chosen.isEmpty() ? -1 : recipientBox_->findText(chosen);
    if (index > 0)
        recipientBox_->setCurrentIndex(index);
}
