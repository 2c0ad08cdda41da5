/*
 * Stands between the administration pages and the session: lists come out of the session's
 * records, their GBK names become Unicode for tables and forms, and requests go back through the
 * session's send. Nothing is stored here, so each call works on the lists, models and widgets it
 * is given.
 */
#include "adminpage.h"

#include "dialogsession.h"
#include "gbktext.h"
#include "meetingrecords.h"
#include "wire.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>

namespace AdminPage {

std::vector<CDeptManager> departments(DialogSession &session)
{
    return session.records().departments();
}

std::vector<CUserManager> users(DialogSession &session)
{
    return session.records().adminUsers();
}

std::vector<CConferenceManager> rooms(DialogSession &session)
{
    return session.records().adminRooms();
}

void requestList(DialogSession &session, int type)
{
    const char zero = 0;
    session.send(&zero, 1, type);
}

void sendDocument(DialogSession &session, CConferenceMangerMessage &document, int type)
{
    document.FininshAdd();
    const std::string text = document.GetDoc();
    // The length leaves out the terminating zero, so only the document's text is sent.
    session.send(text.data(), static_cast<int>(text.size()), type);
}

void sendId(DialogSession &session, const std::string &id, int type)
{
    session.send(id.data(), static_cast<int>(id.size()), type);
}

QString fromGbk(const std::string &gbk)
{
    return GbkText::toUnicode(QByteArray::fromStdString(gbk));
}

std::string toGbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

bool fits(const QString &text, int width, const QString &fieldName)
{
    // Strictly less, to leave a byte for the zero: a width of 20 takes nine Chinese characters (18
    // bytes) but not ten.
    if (GbkText::fromUnicode(text).size() < width)
        return true;
    inform(QStringLiteral("%1太长：最多%2个字节（一个汉字占两个字节）").arg(fieldName).arg(width - 1));
    return false;
}

void inform(const QString &text, QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text, QMessageBox::Ok);
}

QString departmentName(const std::vector<CDeptManager> &departments, const std::string &id)
{
    for (const CDeptManager &dept : departments) {
        if (dept.deptID == id)
            return fromGbk(dept.deptName);
    }
    return QStringLiteral("无");
}

std::string departmentId(const std::vector<CDeptManager> &departments, const QString &name)
{
    for (const CDeptManager &dept : departments) {
        if (fromGbk(dept.deptName) == name)
            return dept.deptID;
    }
    // Matches the "无" choice: departmentName turns "0" back into "无" as long as no department has
    // that id.
    return "0";
}

QStringList departmentChoices(const std::vector<CDeptManager> &departments)
{
    QStringList choices{QStringLiteral("无")};
    for (const CDeptManager &dept : departments)
        choices << fromGbk(dept.deptName);
    return choices;
}

void replaceChoices(QComboBox &box, const QStringList &choices)
{
    // Read before clear, which empties the current text. Clearing and refilling emit the box's
    // index signals, so connected slots run during this call.
    const QString shown = box.currentText();
    box.clear();
    box.addItems(choices);
    // When the old choice is gone findText gives -1 and the box stays on its first entry.
    const int kept = box.findText(shown);
    if (kept >= 0)
        box.setCurrentIndex(kept);
}

void setUpTable(QTableView &view, QStandardItemModel &model)
{
    // The view doesn't take ownership, so the caller must keep the model alive.
    view.setModel(&model);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.verticalHeader()->hide();
}

void fillTable(QTableView &view, QStandardItemModel &model, const std::vector<QStringList> &rows,
               const std::vector<int> &widths, const QStringList &headers, int selectedRow)
{
    // Also drops columns, headers and selection. The items bring the columns back first, then
    // widths, headers and selection follow.
    model.clear();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows[row].size(); ++column) {
            auto *item = new QStandardItem(rows[row][column]);
            item->setTextAlignment(Qt::AlignCenter);
            // The model owns the item from here and deletes it at the next clear.
            model.setItem(static_cast<int>(row), column, item);
        }
    }
    for (std::size_t column = 0; column < widths.size(); ++column)
        view.setColumnWidth(static_cast<int>(column), widths[column]);
    model.setHorizontalHeaderLabels(headers);
    if (selectedRow >= 0)
        view.selectRow(selectedRow);
}

} // namespace AdminPage
