#pragma once

#include "voteInfo.h"

#include <QList>
#include <QString>

#include <string>
#include <vector>

class QStandardItem;
class QStandardItemModel;
class QTableView;
class QWidget;

// Captions, cells and questions the sign-in and vote dialogs share.
namespace RecordTexts {

// "未保存", "未发布", "正在投票", "结束投票"; empty for another status.
QString statusText(const std::string &status);
// "记名投票" / "无记名投票"; empty for another value.
QString signedText(const std::string &isSinged);
// "多选" / "单选"; empty for another value.
QString multiText(const std::string &isMulti);

// GBK bytes of a record as text.
QString fromGbk(const std::string &gbk);

// The entry of a list at a clicked row; none for a row outside the list
// (before a click, or a stale row of a list that came back shorter).
template <typename List>
const typename List::value_type *rowAt(const List &list, int row)
{
    if (row < 0 || row >= static_cast<int>(list.size()))
        return nullptr;
    return &list[static_cast<std::size_t>(row)];
}

// The vote of that id in a list; none when the list no longer has it (or
// the id is empty).
const CVoteMSG *voteById(const std::vector<CVoteMSG> &votes, const std::string &id);
// Its row, -1 when none.
int rowOfVote(const std::vector<CVoteMSG> &votes, const std::string &id);

// The four cells of a vote in the vote tables: question, state, named or
// anonymous, single or multiple choice.
QList<QStandardItem *> voteRow(const CVoteMSG &vote);

// A cell centred both ways, not editable unless asked.
QStandardItem *centredItem(const QString &text, bool editable = false);
// Sets the headers and the widths of a table's columns again.
void setColumns(QStandardItemModel &model, QTableView &view, const QStringList &headers,
                const QList<int> &widths);

// A question box titled "提示" with the two buttons given (yes role
// first), and below the text the detail (what the question is about) when
// one is given; true only when the first was pressed.
bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no,
         const QString &detail = QString());
// An information box titled "提示" with the standard OK button.
void inform(QWidget *parent, const QString &text);

} // namespace RecordTexts
