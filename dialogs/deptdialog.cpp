#include "deptdialog.h"

#include "ui_deptdialog.h"

#include "adminpage.h"
#include "eventtarget.h"
#include "wire.h"
#include "zembrica.h"

#include <QHeaderView>

namespace {
constexpr int kDeptField = 50;
} // namespace

DeptDialog::DeptDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DeptDialog>())
{
    ui->setupUi(this);
    setHeaders();
    ui->tableView->setModel(&model_);
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->verticalHeader()->hide();
    zembrica->dialogs.adminDeptPage.set(this);
}

DeptDialog::~DeptDialog()
{
    zembrica->dialogs.adminDeptPage.clear(this);
}

void DeptDialog::setHeaders()
{
    model_.setHorizontalHeaderLabels(
        {QStringLiteral("部门名称"), QStringLiteral("部门管理员"), QStringLiteral("联系电话")});
}

void DeptDialog::GetDept()
{
    AdminPage::requestList(Wire::DepartmentList);
}

bool DeptDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::DepartmentList)
        refill(ZEvent::payloadOf<ZEvent::Departments>(event));
    return QDialog::event(event);
}

void DeptDialog::refill(std::vector<CDeptManager> departments)
{
    departments_ = std::move(departments);
    model_.clear();
    for (std::size_t row = 0; row < departments_.size(); ++row) {
        const CDeptManager &dept = departments_[row];
        AdminPage::setCentredRow(model_, static_cast<int>(row),
                                 {AdminPage::fromGbk(dept.deptName), AdminPage::fromGbk(dept.deptManager),
                                  AdminPage::fromGbk(dept.deptPhone)});
    }
    int column = 0;
    for (const int width : {120, 120, 128})
        ui->tableView->setColumnWidth(column++, width);
    setHeaders();

    const int row = AdminPage::rowOf(departments_, &CDeptManager::deptID, selectedId_);
    if (row < 0)
        selectedId_.clear();
    else
        ui->tableView->selectRow(row);
}

const CDeptManager *DeptDialog::selectedDepartment() const
{
    const int row = AdminPage::rowOf(departments_, &CDeptManager::deptID, selectedId_);
    return row < 0 ? nullptr : &departments_[static_cast<std::size_t>(row)];
}

void DeptDialog::on_tableView_clicked(const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(departments_.size()))
        return;
    const CDeptManager &dept = departments_[static_cast<std::size_t>(row)];
    selectedId_ = dept.deptID;
    ui->deptnameEdit->setText(AdminPage::fromGbk(dept.deptName));
    ui->managerEdit->setText(AdminPage::fromGbk(dept.deptManager));
    ui->phoneEdit->setText(AdminPage::fromGbk(dept.deptPhone));
}

bool DeptDialog::readForm(CDeptManager &dept) const
{
    const QString name = ui->deptnameEdit->text();
    const QString manager = ui->managerEdit->text();
    const QString phone = ui->phoneEdit->text();
    if (!AdminPage::fits(name, kDeptField, QStringLiteral("部门名称"))
        || !AdminPage::fits(manager, kDeptField, QStringLiteral("部门管理员"))
        || !AdminPage::fits(phone, kDeptField, QStringLiteral("联系电话")))
        return false;
    dept.deptName = AdminPage::toGbk(name);
    dept.deptManager = AdminPage::toGbk(manager);
    dept.deptPhone = AdminPage::toGbk(phone);
    return true;
}

void DeptDialog::on_addButton_clicked()
{
    const QString name = ui->deptnameEdit->text();
    if (name.isEmpty()) {
        AdminPage::inform(QStringLiteral("部门名称不能为空 "));
        return;
    }
    for (const CDeptManager &dept : departments_) {
        if (AdminPage::fromGbk(dept.deptName) == name) {
            AdminPage::inform(QStringLiteral("部门名称不能重复增加 "));
            return;
        }
    }
    CDeptManager dept;
    if (!readForm(dept))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddDeptInfo("-1", dept.deptName, dept.deptManager, dept.deptPhone);
    AdminPage::sendDocument(message, Wire::DepartmentAdd);
}

void DeptDialog::on_alterpushButton_clicked()
{
    const CDeptManager *selected = selectedDepartment();
    CDeptManager dept;
    if (!selected || !readForm(dept))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddDeptInfo(selected->deptID, dept.deptName, dept.deptManager, dept.deptPhone);
    AdminPage::sendDocument(message, Wire::DepartmentAlter);
}

void DeptDialog::on_deleteButton_clicked()
{
    if (const CDeptManager *selected = selectedDepartment())
        AdminPage::sendId(selected->deptID, Wire::DepartmentDelete);
}
