/*
 * Asks for the super administrator's password and sends it as a login record through the session.
 * The widgets are built by hand instead of from a form, and their object names tie the buttons to
 * the slots. The outcome comes back as an event: a refusal shows a message and leaves the dialog
 * open, an acceptance hides it.
 */
#include "enterpwdialog.h"

#include "adminpage.h"
#include "config.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "wire.h"
#include "customevents.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

EnterPWDialog::EnterPWDialog(std::shared_ptr<ManagementSession> session, QWidget *parent)
    : QDialog(parent), session_(std::move(session))
{
    setObjectName(QStringLiteral("EnterPWDialog"));
    setWindowTitle(QStringLiteral("超级管理员登陆"));
    setFixedSize(286, 178);

    label_4 = new QLabel(this);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setGeometry(10, 10, 266, 158);
    label_4->setFrameShape(QFrame::Box);
    label_4->setFrameShadow(QFrame::Sunken);

    const QString initial = Config().get(ConfigKeys::superPasswordHint);
    label_2 = new QLabel(QStringLiteral("超级管理员密码初始化为：") + initial, this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(22, 22, 242, 26);
    label_2->setVisible(!initial.isEmpty());

    label = new QLabel(QStringLiteral("超级管理员密码"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(22, 62, 100, 28);

    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(124, 62, 140, 28);
    passwordEdit->setEchoMode(QLineEdit::Password);

    enterpushButton = new QPushButton(QStringLiteral("确定"), this);
    enterpushButton->setObjectName(QStringLiteral("enterpushButton"));
    enterpushButton->setGeometry(70, 118, 90, 32);
    enterpushButton->setAutoDefault(true);
    // As the default button it is also pressed by Enter in the password field.
    enterpushButton->setDefault(true);

    pushButton = new QPushButton(QStringLiteral("取消"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(174, 118, 90, 32);

    // Finds the slots by object name, on_enterpushButton_clicked for "enterpushButton", so it has
    // to come after the children are made and named. Renaming a button without its slot breaks the
    // link with no compile error.
    QMetaObject::connectSlotsByName(this);
    session_->receivers().enterPWDialog.set(this);
}

EnterPWDialog::~EnterPWDialog()
{
    session_->receivers().enterPWDialog.clear(this);
}

void EnterPWDialog::on_enterpushButton_clicked()
{
    // Laid out as the login record: account, password (a full field has no
    // terminating zero), role "1".
    CUserNameData record{};
    // The record starts zeroed, so bytes that the texts do not fill are zero.
    GbkText::writeField(record.userName, Wire::kNameSize, QStringLiteral("adm"));
    GbkText::writeField(record.password, Wire::kNameSize, passwordEdit->text());
    // The character '1', not the number 1.
    record.role = '1';
    session_->sendManagementLogin(record);
}

void EnterPWDialog::on_pushButton_clicked()
{
    close();
}

bool EnterPWDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::ManagementRefused:
        AdminPage::inform(QStringLiteral("超级管理员密码错误"));
        break;
    case ZEvent::ManagementAccepted:
        // Hidden rather than destroyed, so the same dialog and its registration serve the next
        // login.
        hide();
        break;
    default:
        break;
    }
    // Handled answers go on to the base class as well; the switch adds to the normal handling and
    // does not replace it.
    return QDialog::event(event);
}
