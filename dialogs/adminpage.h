#pragma once

// What the administration pages share: copies of the session's
// administration lists, the requests they send, the GBK fields of their
// records and the information boxes they show. GUI thread only.

#include "CConferenceManager.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class DialogSession;
class QComboBox;
class QStandardItemModel;
class QTableView;
class QWidget;

namespace AdminPage {

// The session's lists as the last answers left them, copied under their lock.
std::vector<CDeptManager> departments(DialogSession &session);
std::vector<CUserManager> users(DialogSession &session);
std::vector<CConferenceManager> rooms(DialogSession &session);

// A list request: the message with a one-byte payload 0.
void requestList(DialogSession &session, int type);
// A request document: FininshAdd, then its text as the message.
void sendDocument(DialogSession &session, CConferenceMangerMessage &document, int type);
// A record's id as bare text (delete).
void sendId(DialogSession &session, const std::string &id, int type);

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
// Puts the choices into a form's box; the choice shown stays shown while it
// is still listed (a list that arrives late must not change the form).
void replaceChoices(QComboBox &box, const QStringList &choices);

// A read-only table of whole rows without row headers, showing the model.
void setUpTable(QTableView &view, QStandardItemModel &model);
// Refills the model: one row of centred cells per entry, then the column
// widths and the headers; selects the row given (none when it is -1).
void fillTable(QTableView &view, QStandardItemModel &model, const std::vector<QStringList> &rows,
               const std::vector<int> &widths, const QStringList &headers, int selectedRow);

// The password column's cells: the same for every password.
inline QString passwordMask() { return QStringLiteral("******"); }

// The records a page's table shows, in its order, and the one the user
// clicked, followed by its id: after a refill the selection is that record
// wherever it now stands, or nothing once it is gone, never whatever record
// took its row.
template <typename Record>
class RecordRows
{
public:
    explicit RecordRows(std::string Record::*id)
        : id_(id)
    {
    }

    const std::vector<Record> &rows() const { return rows_; }
    // New rows; the row of the selected record in them, -1 (nothing
    // selected any more) when it is not there.
    int replace(std::vector<Record> rows)
    {
        rows_ = std::move(rows);
        const int row = rowOf(selectedId_);
        if (row < 0)
            selectedId_.clear();
        return row;
    }
    // Selects the clicked row's record; nullptr for a row beyond the table.
    const Record *click(int row)
    {
        if (row < 0 || row >= static_cast<int>(rows_.size()))
            return nullptr;
        selectedId_ = rows_[static_cast<std::size_t>(row)].*id_;
        return &rows_[static_cast<std::size_t>(row)];
    }
    const Record *selected() const
    {
        const int row = rowOf(selectedId_);
        return row < 0 ? nullptr : &rows_[static_cast<std::size_t>(row)];
    }
    // Whether a record's name (GBK) reads as the text, exactly.
    bool hasName(std::string Record::*name, const QString &text) const
    {
        for (const Record &record : rows_) {
            if (fromGbk(record.*name) == text)
                return true;
        }
        return false;
    }

private:
    int rowOf(const std::string &id) const
    {
        if (id.empty())
            return -1;
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (rows_[row].*id_ == id)
                return static_cast<int>(row);
        }
        return -1;
    }

    std::string Record::*id_;
    std::vector<Record> rows_;
    std::string selectedId_;
};

} // namespace AdminPage
