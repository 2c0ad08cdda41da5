/*
 * Keeps a table of departments in step with the server's list and turns the form below it into
 * add, change and delete messages. GetDept asks for the list; the answer arrives later as a
 * DepartmentList event, which replaces both departments_ and the table's model. A click on a row
 * selects a record in departments_ and copies it into the fields, and the change and delete
 * buttons take the id from that selection. Adding needs no selection, but its name is compared
 * with the list last received.
 */
#include "deptdialog.h"

#include "ui_deptdialog.h"

#include "dialogreceivers.h"
#include "eventtarget.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

namespace {
constexpr int kDeptField = 50;

QStringList headers()
{
    return {QStringLiteral("部门名称"), QStringLiteral("部门管理员"), QStringLiteral("联系电话")};
}
} // namespace

DeptDialog::DeptDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DeptDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    model_.setHorizontalHeaderLabels(headers());
    AdminPage::setUpTable(*ui->tableView, model_);
    // Registered last, when the table and its model are ready to take a list.
    session_->receivers().adminDeptPage.set(this);
}

DeptDialog::~DeptDialog()
{
    session_->receivers().adminDeptPage.clear(this);
}

void DeptDialog::GetDept()
{
    AdminPage::requestList(*session_, Wire::DepartmentList);
}

bool DeptDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) != ZEvent::DepartmentList)
        return QDialog::event(event);
    std::vector<CDeptManager> departments = ZEvent::payloadOf<ZEvent::Departments>(event);
    std::vector<QStringList> cells;
    // The cells are built before the records are moved into departments_ below; after the move
    // this vector can no longer be relied on.
    for (const CDeptManager &dept : departments) {
        cells.push_back({AdminPage::fromGbk(dept.deptName), AdminPage::fromGbk(dept.deptManager),
                         AdminPage::fromGbk(dept.deptPhone)});
    }
    // Gives the row the selected department has in the new list, so that the table can mark it
    // again after the refill.
    const int selectedRow = departments_.replace(std::move(departments));
    AdminPage::fillTable(*ui->tableView, model_, cells, {120, 120, 128}, headers(), selectedRow);
    return QDialog::event(event);
}

void DeptDialog::on_tableView_clicked(const QModelIndex &index)
{
    const CDeptManager *dept = departments_.click(index.row());
    // No record belongs to the row: the fields keep what they hold.
    if (!dept)
        return;
    ui->deptnameEdit->setText(AdminPage::fromGbk(dept->deptName));
    ui->managerEdit->setText(AdminPage::fromGbk(dept->deptManager));
    ui->phoneEdit->setText(AdminPage::fromGbk(dept->deptPhone));
}

void DeptDialog::sendForm(const std::string &deptID, int type)
{
    const QString name = ui->deptnameEdit->text();
    const QString manager = ui->managerEdit->text();
    const QString phone = ui->phoneEdit->text();
    // The tests stop at the first text that does not fit, so the user gets one message at a time
    // and nothing is sent.
    if (!AdminPage::fits(name, kDeptField, QStringLiteral("部门名称"))
        || !AdminPage::fits(manager, kDeptField, QStringLiteral("部门管理员"))
        || !AdminPage::fits(phone, kDeptField, QStringLiteral("联系电话")))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddDeptInfo(deptID, AdminPage::toGbk(name), AdminPage::toGbk(manager), AdminPage::toGbk(phone));
    AdminPage::sendDocument(*session_, message, type);
}

void DeptDialog::on_addButton_clicked()
{
    const QString name = ui->deptnameEdit->text();
    if (name.isEmpty()) {
        AdminPage::inform(QStringLiteral("部门名称不能为空 "));
        return;
    }
    // Looks in the last list received, so a department added elsewhere since then is not noticed
    // here.
    if (departments_.hasName(&CDeptManager::deptName, name)) {
        AdminPage::inform(QStringLiteral("部门名称不能重复增加 "));
        return;
    }
    // A new department has no id yet; "-1" stands in its place.
    sendForm("-1", Wire::DepartmentAdd);
}

void DeptDialog::on_alterpushButton_clicked()
{
    // Takes the id from the selection and the texts from the fields as they are now, so a renamed
    // department keeps its id.
    if (const CDeptManager *selected = departments_.selected())
        sendForm(selected->deptID, Wire::DepartmentAlter);
}

void DeptDialog::on_deleteButton_clicked()
{
    // The id alone travels; edits in the fields play no part.
    if (const CDeptManager *selected = departments_.selected())
        AdminPage::sendId(*session_, selected->deptID, Wire::DepartmentDelete);
}
