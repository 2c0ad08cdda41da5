/*
 * Lists the accounts in a table and sends additions, changes and deletions to the server.
 * GetDept() and GetUser() only ask; the users arrive later as a custom event, and refill()
 * rebuilds the table, the department choices and the kept list from it. A click in the table
 * selects an entry of that list and copies it into the form, and the buttons then act on the
 * selection and the form's text. Nothing is changed locally on a button press, so the table shows
 * a change only after a new list has come in.
 */
#include "userdialog.h"

#include "ui_userdialog.h"

#include "dialogreceivers.h"
#include "eventtarget.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

namespace {
// The server's fields hold 50 bytes; an account name and its password must
// also fit the login record's 30.
constexpr int kLoginField = Wire::kNameSize;
// Limits the phone field; name and password are held to the shorter login field.
constexpr int kUserField = 50;
const QString kSuperAdministrator = QStringLiteral("adm");

QStringList headers()
{
    return {QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("是否主席"), QStringLiteral("部门名称"),
            QStringLiteral("电话")};
}
} // namespace

userDialog::userDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::userDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    model_.setHorizontalHeaderLabels(headers());
    AdminPage::setUpTable(*ui->tableView, model_);
    ui->deptcomboBox->addItems(AdminPage::departmentChoices(departments_));
    // Registered last, when the table and the form are ready to take a list.
    session_->receivers().adminUserPage.set(this);
}

// Signs off before the members go, so that no list is directed to a page that is being destroyed.
userDialog::~userDialog()
{
    session_->receivers().adminUserPage.clear(this);
}

void userDialog::GetDept()
{
    AdminPage::requestList(*session_, Wire::DepartmentList);
}

void userDialog::GetUser()
{
    AdminPage::requestList(*session_, Wire::AdminUserList);
}

QString userDialog::GetCurrentDept(const std::string &deptID) const
{
    return AdminPage::departmentName(departments_, deptID);
}

std::string userDialog::GetCurrentDeptID(const QString &deptName) const
{
    return AdminPage::departmentId(departments_, deptName);
}

// The list is taken out of the event, and the event still goes on to QDialog, like all others.
bool userDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::AdminUserList)
        refill(ZEvent::payloadOf<ZEvent::AdminUsers>(event));
    return QDialog::event(event);
}

void userDialog::refill(std::vector<CUserManager> users)
{
    // The departments of the session: their list is asked for before the users'.
    departments_ = AdminPage::departments(*session_);
    // Needs the departments fetched just above, as does GetCurrentDept() in the loop below, which
    // turns each user's department ID into a name.
    AdminPage::replaceChoices(*ui->deptcomboBox, AdminPage::departmentChoices(departments_));

    std::vector<QStringList> cells;
    for (const CUserManager &user : users) {
        // The order of the cells follows headers(). The password column gets a mask, not the
        // password.
        cells.push_back({AdminPage::fromGbk(user.userName), AdminPage::passwordMask(),
                         user.isChairMan == "1" ? QStringLiteral("是") : QStringLiteral("否"),
                         GetCurrentDept(user.deptID), AdminPage::fromGbk(user.phone)});
    }
    // The users are moved away here, so the cells have to be built before. The row that comes back
    // is handed to the table to be selected.
    const int selectedRow = users_.replace(std::move(users));
    AdminPage::fillTable(*ui->tableView, model_, cells, {130, 90, 90, 90, 110}, headers(), selectedRow);
}

void userDialog::on_tableView_clicked(const QModelIndex &index)
{
    // A row without a user gives null, and the form keeps its text.
    const CUserManager *user = users_.click(index.row());
    if (!user)
        return;
    ui->usernameEdit->setText(AdminPage::fromGbk(user->userName));
    ui->passwordEdit->setText(AdminPage::fromGbk(user->password));
    // Index 1 stands for a chairman. sendForm() writes the index back as text, so "1" read from
    // the server goes out as "1" again.
    ui->typecomboBox->setCurrentIndex(user->isChairMan == "1" ? 1 : 0);
    ui->deptcomboBox->setCurrentText(GetCurrentDept(user->deptID));
    ui->phoneEdit->setText(AdminPage::fromGbk(user->phone));
}

// Sends the form for both adding and altering; the type tells them apart. The checks stop at the
// first field that does not fit, and then nothing is sent.
void userDialog::sendForm(const std::string &userID, int type)
{
    const QString name = ui->usernameEdit->text();
    const QString password = ui->passwordEdit->text();
    const QString phone = ui->phoneEdit->text();
    if (!AdminPage::fits(name, kLoginField, QStringLiteral("用户名"))
        || !AdminPage::fits(password, kLoginField, QStringLiteral("密码"))
        || !AdminPage::fits(phone, kUserField, QStringLiteral("电话")))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddUserInfo(userID, AdminPage::toGbk(name), AdminPage::toGbk(password),
                        std::to_string(ui->typecomboBox->currentIndex()),
                        GetCurrentDeptID(ui->deptcomboBox->currentText()), AdminPage::toGbk(phone));
    AdminPage::sendDocument(*session_, message, type);
}

void userDialog::on_addButton_clicked()
{
    const QString name = ui->usernameEdit->text();
    if (name.isEmpty()) {
        AdminPage::inform(QStringLiteral("用户名称不能为空 "));
        return;
    }
    // Compares with the last list received, so an account added elsewhere since then is not
    // noticed here.
    if (users_.hasName(&CUserManager::userName, name)) {
        AdminPage::inform(QStringLiteral("用户名称不能重复增加 "));
        return;
    }
    sendForm(std::string(), Wire::UserAdd);
}

void userDialog::on_alterButton_clicked()
{
    // The ID comes from the selected entry and the rest from the form, so a changed name still
    // reaches the same account.
    if (const CUserManager *selected = users_.selected())
        sendForm(selected->userID, Wire::UserAlter);
    else
        AdminPage::inform(QStringLiteral("请选择用户 "));
}

void userDialog::on_deleteButton_clicked()
{
    const CUserManager *selected = users_.selected();
    if (!selected) {
        AdminPage::inform(QStringLiteral("请选择用户 "));
        return;
    }
    // Goes by the stored name of the selected entry, not by what the form holds, so editing the
    // name field does not get past it. The match is exact, upper and lower case included.
    if (AdminPage::fromGbk(selected->userName) == kSuperAdministrator) {
        AdminPage::inform(QStringLiteral("超级管理员不能删除 "));
        return;
    }
    AdminPage::sendId(*session_, selected->userID, Wire::UserDelete);
}
