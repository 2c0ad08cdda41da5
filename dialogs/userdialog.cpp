#include "userdialog.h"

#include "ui_userdialog.h"

#include "adminpage.h"
#include "eventtarget.h"
#include "wire.h"
#include "zembrica.h"

#include <QHeaderView>

namespace {
// The server's fields hold 50 bytes; an account name and its password must
// also fit the login record's 30.
constexpr int kLoginField = Wire::kNameSize;
constexpr int kUserField = 50;
const QString kSuperAdministrator = QStringLiteral("adm");
} // namespace

userDialog::userDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::userDialog>())
{
    ui->setupUi(this);
    setHeaders();
    ui->tableView->setModel(&model_);
    ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tableView->verticalHeader()->hide();
    ui->deptcomboBox->addItems(AdminPage::departmentChoices(departments_));
    zembrica->dialogs.adminUserPage.set(this);
}

userDialog::~userDialog()
{
    zembrica->dialogs.adminUserPage.clear(this);
}

void userDialog::setHeaders()
{
    model_.setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("是否主席"),
                                      QStringLiteral("部门名称"), QStringLiteral("电话")});
}

void userDialog::GetDept()
{
    AdminPage::requestList(Wire::DepartmentList);
}

void userDialog::GetUser()
{
    AdminPage::requestList(Wire::AdminUserList);
}

QString userDialog::GetCurrentDept(const std::string &deptID) const
{
    return AdminPage::departmentName(departments_, deptID);
}

std::string userDialog::GetCurrentDeptID(const QString &deptName) const
{
    return AdminPage::departmentId(departments_, deptName);
}

bool userDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::AdminUserList)
        refill(ZEvent::payloadOf<ZEvent::AdminUsers>(event));
    return QDialog::event(event);
}

void userDialog::refill(std::vector<CUserManager> users)
{
    // The departments of the session: their list is asked for before the users'.
    departments_ = AdminPage::departments();
    ui->deptcomboBox->clear();
    ui->deptcomboBox->addItems(AdminPage::departmentChoices(departments_));

    users_ = std::move(users);
    model_.clear();
    for (std::size_t row = 0; row < users_.size(); ++row) {
        const CUserManager &user = users_[row];
        AdminPage::setCentredRow(model_, static_cast<int>(row),
                                 {AdminPage::fromGbk(user.userName), AdminPage::passwordMask(),
                                  user.isChairMan == "1" ? QStringLiteral("是") : QStringLiteral("否"),
                                  GetCurrentDept(user.deptID), AdminPage::fromGbk(user.phone)});
    }
    int column = 0;
    for (const int width : {130, 90, 90, 90, 110})
        ui->tableView->setColumnWidth(column++, width);
    setHeaders();

    const int row = AdminPage::rowOf(users_, &CUserManager::userID, selectedId_);
    if (row < 0)
        selectedId_.clear();
    else
        ui->tableView->selectRow(row);
}

const CUserManager *userDialog::selectedUser() const
{
    const int row = AdminPage::rowOf(users_, &CUserManager::userID, selectedId_);
    return row < 0 ? nullptr : &users_[static_cast<std::size_t>(row)];
}

void userDialog::on_tableView_clicked(const QModelIndex &index)
{
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(users_.size()))
        return;
    const CUserManager &user = users_[static_cast<std::size_t>(row)];
    selectedId_ = user.userID;
    ui->usernameEdit->setText(AdminPage::fromGbk(user.userName));
    ui->passwordEdit->setText(AdminPage::fromGbk(user.password));
    ui->typecomboBox->setCurrentIndex(user.isChairMan == "1" ? 1 : 0);
    ui->deptcomboBox->setCurrentText(GetCurrentDept(user.deptID));
    ui->phoneEdit->setText(AdminPage::fromGbk(user.phone));
}

bool userDialog::readForm(CUserManager &user) const
{
    const QString name = ui->usernameEdit->text();
    const QString password = ui->passwordEdit->text();
    const QString phone = ui->phoneEdit->text();
    if (!AdminPage::fits(name, kLoginField, QStringLiteral("用户名"))
        || !AdminPage::fits(password, kLoginField, QStringLiteral("密码"))
        || !AdminPage::fits(phone, kUserField, QStringLiteral("电话")))
        return false;
    user.userName = AdminPage::toGbk(name);
    user.password = AdminPage::toGbk(password);
    user.isChairMan = std::to_string(ui->typecomboBox->currentIndex());
    user.deptID = GetCurrentDeptID(ui->deptcomboBox->currentText());
    user.phone = AdminPage::toGbk(phone);
    return true;
}

void userDialog::on_addButton_clicked()
{
    const QString name = ui->usernameEdit->text();
    if (name.isEmpty()) {
        AdminPage::inform(QStringLiteral("用户名称不能为空 "));
        return;
    }
    for (const CUserManager &user : users_) {
        if (AdminPage::fromGbk(user.userName) == name) {
            AdminPage::inform(QStringLiteral("用户名称不能重复增加 "));
            return;
        }
    }
    CUserManager user;
    if (!readForm(user))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddUserInfo(std::string(), user.userName, user.password, user.isChairMan, user.deptID, user.phone);
    AdminPage::sendDocument(message, Wire::UserAdd);
}

void userDialog::on_alterButton_clicked()
{
    const CUserManager *selected = selectedUser();
    if (!selected) {
        AdminPage::inform(QStringLiteral("请选择用户 "));
        return;
    }
    CUserManager user;
    if (!readForm(user))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddUserInfo(selected->userID, user.userName, user.password, user.isChairMan, user.deptID, user.phone);
    AdminPage::sendDocument(message, Wire::UserAlter);
}

void userDialog::on_deleteButton_clicked()
{
    const CUserManager *selected = selectedUser();
    if (!selected) {
        AdminPage::inform(QStringLiteral("请选择用户 "));
        return;
    }
    if (AdminPage::fromGbk(selected->userName) == kSuperAdministrator) {
        AdminPage::inform(QStringLiteral("超级管理员不能删除 "));
        return;
    }
    AdminPage::sendId(selected->userID, Wire::UserDelete);
}
