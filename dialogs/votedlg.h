#pragma once

#include "dialogsession.h"
#include "voteInfo.h"

#include <QDialog>

#include <memory>
#include <optional>

class QStandardItemModel;

namespace Ui {
class voteDlg;
}

// The vote editor: the question, whether several options may be ticked,
// whether the vote is anonymous, and the options, each a letter label and a
// text. "确定" checks the entries, sends the vote (95 new, 94 changed) and
// asks for the list again. Made anew for every new or changed vote.
class voteDlg : public QDialog
{
    Q_OBJECT

public:
    explicit voteDlg(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~voteDlg() override;

    // Fills the form from the vote being changed. The editor keeps its own
    // copy, so a list that arrives meanwhile changes nothing here.
    void openModify(const CVoteMSG &vote);

    // The labels "A" to "Z": a new row gets the one at (rows before it) % 26.
    static const char *const letterSequence[26];

    QStandardItemModel *options() const { return model_; }

private slots:
    void on_add_pushButton_clicked();
    void on_del_pushButton_clicked();
    void on_confirm_pushButton_clicked();
    void on_cancel_pushButton_clicked();

private:
    // The first refusal of the entries, or an empty text when they pass.
    QString refusal() const;
    void appendRow(const QString &label, const QString &text);
    void setColumns();

    std::unique_ptr<Ui::voteDlg> ui;
    QStandardItemModel *model_ = nullptr;
    std::optional<CVoteMSG> changed_; // the vote being changed; none for a new one
    std::shared_ptr<DialogSession> session_;
};
