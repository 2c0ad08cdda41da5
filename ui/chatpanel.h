#pragma once

#include <QString>

#include <functional>

class ChatHistoryWriter;
class QByteArray;
class QComboBox;
class QFont;
class QLineEdit;
class QPushButton;
class QStringList;
class QTextEdit;
class QWidget;

// The meeting window's chat and notices: the text dock's notice area
// (every notice and chat line the session posts, added at its end), the
// line to send, the recipient box ("全部" or one participant) and "发送".
// A line goes to everybody or to the chosen participant, and its echo to
// the notice area and the chat history; the vote manager's line to
// everybody goes the same way. The message sound and the dialog of old
// lines stay the window's.
//
// Threads: GUI thread only. The session's notices reach it as the window's
// events, which the window hands on. The window owns it; its widgets are
// the dock's children.
class ChatPanel
{
public:
    // What the panel asks of the session.
    struct Session {
        // The own name, as the echo shows it.
        std::function<QString()> ownName;
        // Sends the text (GBK) to the recipient's 30-byte name field; the
        // length field is twice the text's UTF-16 length.
        std::function<void(const char *recipient, const QByteArray &gbkText, int lengthField)> send;
        // The echo of a line sent, as the last line in the notice area.
        std::function<void(const QString &echo)> echo;
    };

    // The widgets are made on the dock's contents (its layout is the
    // panel's), in the font given.
    ChatPanel(QWidget &contents, const QFont &font, Session session, ChatHistoryWriter &history);

    // "发送": the entered line to the chosen recipient (nothing when empty).
    void sendEnteredLine();
    // A line to everybody (the vote manager's).
    void sendToEverybody(const QString &text);
    // A notice or chat line at the end of the notice area.
    void showNotice(const QString &line);
    // The recipients anew: "全部" first, then the participants but this
    // user. The one chosen stays chosen while that participant is here.
    void setRecipients(const QStringList &others);

    QTextEdit *noticeArea() const { return noticeArea_; }
    QLineEdit *chatInput() const { return chatInput_; }
    QComboBox *recipientBox() const { return recipientBox_; }
    QPushButton *sendButton() const { return sendButton_; }

private:
    void echoLine(const QString &echo, const std::string &historyLine);

    const Session session_;
    ChatHistoryWriter &history_;
    QTextEdit *noticeArea_ = nullptr;
    QLineEdit *chatInput_ = nullptr;
    QComboBox *recipientBox_ = nullptr;
    QPushButton *sendButton_ = nullptr;
};
