#pragma once

#include "dialogsession.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class NoteDialog;
}

// The user's personal note for the current room, kept on the server: the
// dialog asks for it (GetNote, message 90), shows each answer (event 1145,
// replacing the editor's text) and saves the editor's text after a question
// (message 91). "取消" drops the dialog: answers that come later reach
// nobody, and the next opening makes a new one. The window's close button
// only hides it. The editor takes no more than the note's field holds:
// typing stops at the limit and a paste is taken as far as it fits. A
// stored note longer than that is shown whole and refused at saving.
class NoteDialog : public QDialog
{
    Q_OBJECT

public:
    // The note field holds this many GBK bytes of text.
    static constexpr int kMaxNoteBytes = 999;

    explicit NoteDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~NoteDialog() override;

    void GetNote();
    // gbk: the note as the server keeps it.
    void SetContent(const std::string &gbk);

protected:
    bool event(QEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    // The note document with this content (GBK) for the current room and the
    // local user, sent as message type.
    void sendNote(int type, const std::string &content);
    // After an edit of the user: what was just inserted is taken back from
    // its end until the note fits its field.
    void keepWithinLimit();

    // The last edit: where it inserted and how many characters.
    int editPosition_ = 0;
    int editAdded_ = 0;
    // The server's note is being shown: not the user's edit.
    bool showingStoredNote_ = false;

    std::unique_ptr<Ui::NoteDialog> ui;
    std::shared_ptr<DialogSession> session_;
};
