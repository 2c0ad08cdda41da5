#pragma once

// What the administration pages share: copies of the session's
// administration lists, the requests they send, the GBK fields of their
// records and the information boxes they show. GUI thread only.

#include "CConferenceManager.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QStandardItemModel;
class QWidget;

namespace AdminPage {

// The session's lists as the last answers left them, copied under their lock.
std::vector<CDeptManager> departments();
std::vector<CUserManager> users();
std::vector<CConferenceManager> rooms();

// A list request: the message with a one-byte payload 0.
void requestList(int type);
// A request document: FininshAdd, then its text as the message.
void sendDocument(CConferenceMangerMessage &document, int type);
// A record's id as bare text (delete).
void sendId(const std::string &id, int type);

QString fromGbk(const std::string &gbk);
std::string toGbk(const QString &text);

// Whether the text fits a GBK field of width bytes with its terminating
// zero. A text that does not is refused with a box naming the field: cut, it
// could name another record.
bool fits(const QString &text, int width, const QString &fieldName);

// An information box titled "提示" with the OK button.
void inform(const QString &text, QWidget *parent = nullptr);

// The name of the first department with that id, "无" when none has it;
// the id of the first department of that name, "0" when none has it.
QString departmentName(const std::vector<CDeptManager> &departments, const std::string &id);
std::string departmentId(const std::vector<CDeptManager> &departments, const QString &name);
// "无" and the department names, in list order.
QStringList departmentChoices(const std::vector<CDeptManager> &departments);

// Sets a row of the model, each cell centred.
void setCentredRow(QStandardItemModel &model, int row, const QStringList &cells);

// The password column's cells: the same for every password.
inline QString passwordMask() { return QStringLiteral("******"); }

// The row of the record whose id member equals id; -1 when none does.
template <typename Record>
int rowOf(const std::vector<Record> &records, std::string Record::*idMember, const std::string &id)
{
    if (id.empty())
        return -1;
    for (std::size_t row = 0; row < records.size(); ++row) {
        if (records[row].*idMember == id)
            return static_cast<int>(row);
    }
    return -1;
}

} // namespace AdminPage
