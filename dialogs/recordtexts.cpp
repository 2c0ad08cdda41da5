/*
 * Turns the coded fields of vote records into captions and table cells, and finds votes again by
 * id. voteRow joins the caption functions and centredItem into one table row. voteById combines
 * rowOfVote with the bounds check of rowAt. The question and information boxes are modal and
 * return once the user has answered.
 */
#include "recordtexts.h"

#include "gbktext.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

namespace RecordTexts {

QString statusText(const std::string &status)
{
    if (status == "-1")
        return QStringLiteral("未保存");
    if (status == "0")
        return QStringLiteral("未发布");
    if (status == "1")
        return QStringLiteral("正在投票");
    if (status == "2")
        return QStringLiteral("结束投票");
    return QString();
}

QString signedText(const std::string &isSinged)
{
    if (isSinged == "1")
        return QStringLiteral("记名投票");
    if (isSinged == "0")
        return QStringLiteral("无记名投票");
    return QString();
}

QString multiText(const std::string &isMulti)
{
    if (isMulti == "1")
        return QStringLiteral("多选");
    if (isMulti == "0")
        return QStringLiteral("单选");
    return QString();
}

QString fromGbk(const std::string &gbk)
{
    return GbkText::toUnicode(QByteArray::fromStdString(gbk));
}

// The items are newly allocated and belong to the caller until a model takes the row over. Their
// order must match the column headers of the vote tables.
QList<QStandardItem *> voteRow(const CVoteMSG &vote)
{
    return {centredItem(fromGbk(vote.MSG)), centredItem(statusText(vote.status)), centredItem(signedText(vote.isSinged)),
            centredItem(multiText(vote.isMulti))};
}

QStandardItem *centredItem(const QString &text, bool editable)
{
    auto *item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setEditable(editable);
    return item;
}

// The column count only grows, so surplus columns stay. The view must already show this model,
// because a width set for a column the view does not have is lost.
void setColumns(QStandardItemModel &model, QTableView &view, const QStringList &headers, const QList<int> &widths)
{
    if (model.columnCount() < headers.size())
        model.setColumnCount(headers.size());
    model.setHorizontalHeaderLabels(headers);
    for (int column = 0; column < widths.size(); ++column)
        view.setColumnWidth(column, widths[column]);
}

// Returns the first match. An empty id finds nothing, even if a vote in the list has an empty id
// too.
int rowOfVote(const std::vector<CVoteMSG> &votes, const std::string &id)
{
    if (id.empty())
        return -1;
    for (std::size_t row = 0; row < votes.size(); ++row) {
        if (votes[row].id == id)
            return static_cast<int>(row);
    }
    return -1;
}

// A missing vote gives row -1, which rowAt turns into nullptr. The result points into the vector
// and is valid only until that vector changes.
const CVoteMSG *voteById(const std::vector<CVoteMSG> &votes, const std::string &id)
{
    return rowAt(votes, rowOfVote(votes, id));
}

bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no, const QString &detail)
{
    QMessageBox question(QMessageBox::Question, QStringLiteral("提示"), text, QMessageBox::NoButton, parent);
    if (!detail.isEmpty())
        question.setInformativeText(detail);
    QPushButton *yesButton = question.addButton(yes, QMessageBox::YesRole);
    question.addButton(no, QMessageBox::NoRole);
    question.exec();
    // Comparing with the yes button makes every other way out, such as Escape or closing the box,
    // count as no.
    return question.clickedButton() == yesButton;
}

void inform(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text, QMessageBox::Ok);
}

} // namespace RecordTexts
