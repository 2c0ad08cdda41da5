#include "notedialog.h"

#include "ui_notedialog.h"

#include "Note.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "yesnobox.h"
#include "zembrica.h"

NoteDialog::NoteDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::NoteDialog>())
{
    ui->setupUi(this);
    setFixedSize(size());
    zembrica->dialogs.noteDialog.set(this);
}

NoteDialog::~NoteDialog()
{
    zembrica->dialogs.noteDialog.clear(this);
}

void NoteDialog::sendNote(int type, const std::string &content)
{
    const Wire::NameField own = zembrica->ownName();
    CNote note;
    note.AddNoteInfo(std::to_string(zembrica->roomId.load()),
                     GbkText::readField(own.data(), Wire::kNameSize).toStdString(), content);
    note.FininshAdd();
    const std::string text = note.GetDoc();
    zembrica->SendDataType(text.data(), static_cast<int>(text.size()), type);
}

void NoteDialog::GetNote()
{
    sendNote(Wire::Notes, std::string());
}

void NoteDialog::SetContent(const std::string &gbk)
{
    ui->textEdit->setPlainText(GbkText::toUnicode(QByteArray::fromStdString(gbk)));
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
    if (!YesNoBox::ask(QStringLiteral("是否保存个人笔记记录？"), QStringLiteral("是"), QStringLiteral("否")))
        return;
    // The field holds 999 bytes: a longer note is cut before a whole character.
    QByteArray gbk = GbkText::fromUnicode(text);
    gbk.truncate(GbkText::fittingLength(gbk, kMaxNoteBytes));
    sendNote(Wire::NoteSave, gbk.toStdString());
}

void NoteDialog::on_pushButton_2_clicked()
{
    // Later answers reach nobody; the next opening makes a new dialog.
    zembrica->dialogs.noteDialog.clear(this);
    close();
    deleteLater();
}
