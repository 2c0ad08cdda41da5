#pragma once

// "历史消息": the notice and chat lines the chat history holds for the
// logged-in user, oldest first; one line or all of them can be deleted.
// A new dialog is made at each opening. GUI thread only.

#include <QDialog>

#include <memory>

class CChatMessage;
class ChatHistoryWriter;
class QModelIndex;
class QStandardItemModel;

namespace Ui {
class MoreMsgDialog;
}

class MoreMsgDialog : public QDialog
{
    Q_OBJECT

public:
    // history: the file's lines; writer: lines still on their way to it are
    // stored before the list is read.
    MoreMsgDialog(CChatMessage &history, ChatHistoryWriter &writer, QWidget *parent = nullptr);
    ~MoreMsgDialog() override;

    // Reloads the list from the file and scrolls to its end.
    void reFlesh();
    int selectedRow() const { return selectedRow_; }

private slots:
    void on_listView_clicked(const QModelIndex &index);
    void on_delpushButton_clicked();
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::MoreMsgDialog> ui_;
    QStandardItemModel *model_ = nullptr;
    CChatMessage &history_;
    ChatHistoryWriter &writer_;
    int selectedRow_ = -1;
};
