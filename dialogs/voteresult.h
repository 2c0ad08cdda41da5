#pragma once

#include "customevents.h"
#include "recordevents.h"
#include "dialogsession.h"

#include <QDialog>

#include <memory>

class QStandardItemModel;
class QTableView;
class QTextEdit;

namespace Ui {
class VoteResult;
}

// The result of one vote: its question and, per option, its label, text,
// number of voters, share of all votes and, for a named vote, who chose it.
// Filled by each answer to 101 (a copy handed over with the event); its
// buttons and close box only hide it. GUI thread only.
class VoteResult : public QDialog
{
    Q_OBJECT

public:
    explicit VoteResult(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~VoteResult() override;

    QTextEdit *question() const;
    QTableView *table() const;

    // An option's share of all votes: "33.33%", "0.00%" when nobody voted.
    static QString share(int count, int total);

protected:
    bool event(QEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void showResult(const ZEvent::VoteResults &results);
    void setColumns();

    std::unique_ptr<Ui::VoteResult> ui;
    QStandardItemModel *model_ = nullptr;
    std::shared_ptr<DialogSession> session_;
};
