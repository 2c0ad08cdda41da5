#include "tabdialog.h"

#include "ui_tabdialog.h"

#include "admindialog.h"
#include "deptdialog.h"
#include "enterroomuserdialog.h"
#include "roomdialog.h"
#include "userdialog.h"

#include <QKeyEvent>

TabDialog::TabDialog(std::shared_ptr<ManagementSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TabDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(747, 401);

    userPage_ = new userDialog(session_);
    roomPage_ = new RoomDialog(session_);
    deptPage_ = new DeptDialog(session_);
    roomAccessPage_ = new EnterRoomUserDialog(session_);
    passwordPage_ = new AdminDialog(session_);

    // The tab widget takes the pages over; each change of the current page on
    // the way asks for its list.
    ui->tabWidget->clear();
    ui->tabWidget->insertTab(0, userPage_, QStringLiteral("用户管理"));
    ui->tabWidget->insertTab(1, roomPage_, QStringLiteral("会议室管理"));
    ui->tabWidget->insertTab(2, deptPage_, QStringLiteral("部门管理"));
    ui->tabWidget->insertTab(3, roomAccessPage_, QStringLiteral("会议室指定用户"));
    ui->tabWidget->insertTab(4, passwordPage_, QStringLiteral("超级管理员密码修改"));
    // Escape would close a page (a dialog) inside its tab: it closes the window instead.
    for (QDialog *page : std::initializer_list<QDialog *>{userPage_, roomPage_, deptPage_, roomAccessPage_,
                                                          passwordPage_})
        page->installEventFilter(this);

    // Departments first: the user table names each user's department.
    userPage_->GetDept();
    userPage_->GetUser();
    roomAccessPage_->GetConf();
}

TabDialog::~TabDialog() = default;

bool TabDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TabDialog::on_tabWidget_currentChanged(int index)
{
    switch (index) {
    case 0:
        userPage_->GetUser();
        break;
    case 1:
        roomPage_->GetConf();
        break;
    case 2:
        deptPage_->GetDept();
        break;
    case 3:
        roomAccessPage_->Init();
        break;
    default:
        break;
    }
}
