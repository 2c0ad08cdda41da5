/*
 * Carries the user's note between the server and the editor, both as GBK. GetNote sends a request
 * with empty content. The answer arrives later as a Notes event, which event() hands to
 * SetContent. The save button sends the text back through the same sendNote. On each edit the
 * document first reports where text went in, then keepWithinLimit uses that report to trim an
 * insertion that makes the note too long. The dialog is registered in the session's receivers from
 * construction until it is cancelled or destroyed.
 */
#include "notedialog.h"

#include "ui_notedialog.h"

#include "Note.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "yesnobox.h"
#include "customevents.h"
#include "wire.h"

#include <QMessageBox>
#include <QTextCursor>
#include <QTextDocument>

NoteDialog::NoteDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::NoteDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(size());
    // The document emits contentsChange before the editor emits textChanged, so keepWithinLimit
    // finds the position and length of the very edit it has to judge.
    connect(ui->textEdit->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                editPosition_ = position;
                editAdded_ = added;
            });
    connect(ui->textEdit, &QTextEdit::textChanged, this, &NoteDialog::keepWithinLimit);
    session_->receivers().noteDialog.set(this);
}

// Works back from the end of the insertion, one character at a time. At 997 bytes, pasting three
// two-byte characters gives 1003, an excess of 4: two characters go and one stays, which makes
// 999.
void NoteDialog::keepWithinLimit()
{
    if (showingStoredNote_)
        return;
    const QString text = ui->textEdit->toPlainText();
    int excess = GbkText::fromUnicode(text).size() - kMaxNoteBytes;
    if (excess <= 0)
        return;
    // Whole characters off the end of the insertion (a surrogate pair is one).
    const int end = qMin(editPosition_ + editAdded_, text.size());
    int start = end;
    while (start > editPosition_ && excess > 0) {
        int length = 1;
        // Splitting a surrogate pair would leave half a character in the text, so both units go in
        // one step.
        if (start - 2 >= editPosition_ && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate())
            length = 2;
        start -= length;
        excess -= GbkText::fromUnicode(text.mid(start, length)).size();
    }
    // True after a pure deletion, such as shortening an overlong stored note: there is no
    // insertion to take back.
    if (start == end)
        return;
    QTextCursor cursor(ui->textEdit->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The removal emits textChanged and so re-enters this method. That nested call ends early, as
    // the text now fits or the latest edit inserted nothing.
    cursor.removeSelectedText();
    ui->textEdit->setTextCursor(cursor);
}

NoteDialog::~NoteDialog()
{
    session_->receivers().noteDialog.clear(this);
}

void NoteDialog::sendNote(int type, const std::string &content)
{
    const Wire::NameField own = session_->ownName();
    CNote note;
    note.AddNoteInfo(std::to_string(session_->roomId()),
                     GbkText::readField(own.data(), Wire::kNameSize).toStdString(), content);
    note.FininshAdd();
    const std::string text = note.GetDoc();
    session_->send(text.data(), static_cast<int>(text.size()), type);
}

void NoteDialog::GetNote()
{
    sendNote(Wire::Notes, std::string());
}

void NoteDialog::SetContent(const std::string &gbk)
{
    // Shown as the server keeps it, however long.
    showingStoredNote_ = true;
    // setPlainText emits textChanged before it returns, so the flag has to be set around this call
    // or a long stored note would be trimmed.
    ui->textEdit->setPlainText(GbkText::toUnicode(QByteArray::fromStdString(gbk)));
    showingStoredNote_ = false;
}

bool NoteDialog::event(QEvent *event)
{
    if (event->type() == static_cast<QEvent::Type>(ZEvent::Notes))
        SetContent(ZEvent::payloadOf<ZEvent::NoteText>(event).content);
    return QDialog::event(event);
}

void NoteDialog::on_pushButton_clicked()
{
    const QString text = ui->textEdit->toPlainText();
    if (text.isEmpty())
        return;
    // Only a stored note can be longer than its field: nothing of it is cut.
    const QByteArray gbk = GbkText::fromUnicode(text);
    if (gbk.size() > kMaxNoteBytes) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("个人笔记内容过长，请删减后再保存"),
                                 QMessageBox::Ok);
        return;
    }
    if (!YesNoBox::ask(QStringLiteral("是否保存个人笔记记录？"), QStringLiteral("是"), QStringLiteral("否")))
        return;
    sendNote(Wire::NoteSave, gbk.toStdString());
}

void NoteDialog::on_pushButton_2_clicked()
{
    // Later answers reach nobody; the next opening makes a new dialog.
    session_->receivers().noteDialog.clear(this);
    close();
    // Deletion waits for the event loop, so this slot can finish first. The dialog must therefore
    // have been created with new.
    deleteLater();
}
