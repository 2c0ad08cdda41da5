#include "moremsgdialog.h"

#include "chatMessage.h"
#include "chathistorywriter.h"
#include "questionbox.h"
#include "ui_moremsgdialog.h"

#include <QStandardItemModel>

#include <iterator>

MoreMsgDialog::MoreMsgDialog(CChatMessage &history, ChatHistoryWriter &writer, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MoreMsgDialog>()), history_(history), writer_(writer)
{
    ui_->setupUi(this);
    setFixedSize(430, 300);
    model_ = new QStandardItemModel(this);
    ui_->listView->setModel(model_);
    // Lines are read, never edited in place.
    ui_->listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reFlesh();
}

MoreMsgDialog::~MoreMsgDialog() = default;

void MoreMsgDialog::reFlesh()
{
    model_->clear();
    // What was shown a moment ago may still be on its way to the file.
    writer_.flush();
    // The texts begin with their date and time: byte order is time order.
    for (const std::string &line : history_.GetData())
        model_->appendRow(new QStandardItem(QString::fromStdString(line)));
    ui_->listView->scrollToBottom();
}

void MoreMsgDialog::on_listView_clicked(const QModelIndex &index)
{
    selectedRow_ = index.row();
}

void MoreMsgDialog::on_delpushButton_clicked()
{
    if (selectedRow_ < 0)
        return;
    writer_.flush();
    const std::set<std::string> lines = history_.GetData();
    if (selectedRow_ < static_cast<int>(lines.size()))
        history_.DelMessage(*std::next(lines.begin(), selectedRow_));
    // The row stays chosen: the next press deletes the line that moved up into it.
    reFlesh();
}

void MoreMsgDialog::on_pushButton_clicked()
{
    if (!askQuestion(this, QStringLiteral("提示"), QStringLiteral("是否删除所有历史消息"), QStringLiteral("确定"),
                     QStringLiteral("取消")))
        return;
    writer_.flush();
    history_.DelAllMessage();
    reFlesh();
}
