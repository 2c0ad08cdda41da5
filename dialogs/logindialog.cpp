/*
 * Collects the login data, checks and stores it, and hands it to the session, which connects. The
 * constructor restores the last name, role and addresses, and the password if it was to be
 * remembered. on_login_clicked disables its button and returns without a result; the answer comes
 * as an event. A refusal goes through refuse, which enables the button again, while a room list or
 * an assigned room opens the next window and ends this dialog. Cancelling, also by the close
 * button, ends the program.
 */
#include "logindialog.h"

#include "ui_logindialog.h"

#include "apppaths.h"
#include "meetingentry.h"
#include "rememberedpassword.h"
#include "selroomdialog.h"
#include "zembrica.h"
#include "customevents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSettings>

namespace {
// The login record's fields are 30 bytes: 29 of text at most, counted in
// the system's 8-bit encoding, UTF-8 (nine Chinese characters fit, ten do
// not). A text that fits there fits the GBK field on the wire too: no
// character takes more bytes in GBK than in UTF-8.
constexpr int kMaxFieldBytes = 29;

bool fitsLoginField(const QString &text)
{
    return text.toUtf8().size() <= kMaxFieldBytes;
}

void showInformation(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text, QMessageBox::Ok);
}
} // namespace

namespace {
QString &serverPortSetting()
{
    // A static inside the function is built at its first use, so setting the port early in the
    // program works. The value is shared by all login dialogs and read at the moment of login.
    static QString port = QStringLiteral("7300");
    return port;
}
} // namespace

void LoginDialog::setServerPort(const QString &port)
{
    serverPortSetting() = port;
}

QString LoginDialog::serverPort()
{
    return serverPortSetting();
}

LoginDialog::LoginDialog(Zembrica &session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::LoginDialog>()), session_(session)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));

    const QString title = QStringLiteral("Zembrica多媒体视频会议系统V")
                          + settings.get(ConfigKeys::version);
    session_.setTitleText(title);
    setWindowTitle(title);

    QFont checkFont = QApplication::font();
    checkFont.setPixelSize(15);
    ui->checkBox->setFont(checkFont);
    ui->checkBox->setMaximumSize(100, 16);
    ui->permission_cb->addItem(QStringLiteral("观众"));
    ui->permission_cb->addItem(QStringLiteral("主席"));

    const QString name = settings.get(ConfigKeys::name);
    const QString permission = settings.get(ConfigKeys::permission);
    InitComboboxIP();
    ui->username_edit->setText(name);
    // Index 1 is "主席" because it was added second; any other stored text, or none, gives the
    // audience role.
    ui->permission_cb->setCurrentIndex(permission == QStringLiteral("主席") ? 1 : 0);

    if (settings.get(ConfigKeys::checkbox) == QStringLiteral("true")) {
        ui->checkBox->setChecked(true);
        // The password remembered for this copy and the name it restores.
        ui->pw_edit->setText(RememberedPassword::load(settings, RememberedPassword::kLogin, name));
    }

    // Changing the flags hides a visible window, so it is done here, before the dialog is shown.
    // The close button is kept, and closeEvent decides what it does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->login->setFocus();

    // Published last, when the form is complete and can show an answer.
    session_.publishLoginDialog(this);
}

LoginDialog::~LoginDialog()
{
    // After a successful login the dialog has already withdrawn itself; this call covers the other
    // ways it can end.
    session_.withdrawLoginDialog(this);
}

QString LoginDialog::toXOREncryptUncrypt(const QString &text, QChar key)
{
    return RememberedPassword::toXOREncryptUncrypt(text, key);
}

void LoginDialog::InitComboboxIP()
{
    // Created at the first call and owned by the dialog; later calls reuse it and read the history
    // again.
    if (!addressStore)
        addressStore = new QSettings(AppPaths::applicationFolder() + QStringLiteral("/ip.ini"), QSettings::IniFormat, this);
    // "a|b" gives two entries. An empty setting gives one empty entry, which rememberAddress
    // drops.
    addressHistory = addressStore->value(QStringLiteral("client/ip")).toString().split(QLatin1Char('|'));
    ui->ipcomboBox->setEditable(true);
    ui->ipcomboBox->clear();
    ui->ipcomboBox->addItems(addressHistory);
    ui->ipcomboBox->setCurrentText(addressHistory.value(0));
    // Each of the four parts is 0 to 255: 249 matches the first alternative, 255 the second, 199
    // the third, and 256 none.
    const QRegularExpression address(
        QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    ui->ipcomboBox->setValidator(new QRegularExpressionValidator(address, ui->ipcomboBox));
}

void LoginDialog::refuse(const QString &text)
{
    // The box is modal, so the login button comes back after the user has closed it.
    showInformation(this, text);
    ui->login->setEnabled(true);
    QCoreApplication::processEvents();
}

void LoginDialog::rememberAddress(const QString &address)
{
    // Moves the address to the front without a double: "b|a|c" with a becomes "a|b|c". The first
    // entry is the one InitComboboxIP shows at the next start.
    addressHistory.removeAll(address);
    addressHistory.prepend(address);
    addressHistory.removeAll(QString());
    addressStore->setValue(QStringLiteral("client/ip"), addressHistory.join(QLatin1Char('|')));
    addressStore->sync();
}

void LoginDialog::on_login_clicked()
{
    // Disabled before events are processed, so that a second click already waiting finds a dead
    // button and cannot start another login.
    ui->login->setEnabled(false);
    QCoreApplication::processEvents();

    serverAddress = ui->ipcomboBox->currentText();
    userName = ui->username_edit->text();
    const QString password = ui->pw_edit->text();

    // Each failed check ends in refuse and returns; the settings and the address history are
    // written after all of them have passed.
    if (!fitsLoginField(userName)) {
        refuse(QStringLiteral("用户名不能超过30个字符    "));
        return;
    }
    if (!fitsLoginField(password)) {
        refuse(QStringLiteral("密码不能超过30个字符    "));
        return;
    }
    session_.setLoginPassword(password);
    if (userName.isEmpty()) {
        refuse(QStringLiteral("用户名不能为空    "));
        return;
    }
    if (serverAddress.isEmpty()) {
        refuse(QStringLiteral("MCU服务器的ip地址不能为空    "));
        return;
    }

    rememberAddress(serverAddress);
    // One password is remembered for this copy: the one of the name it
    // restores. Another name's goes.
    const QString previousName = settings.get(ConfigKeys::name);
    // The stored name has to be read before the new one overwrites it below; read later, it would
    // equal userName and the other name's password would stay.
    if (!previousName.isEmpty() && previousName != userName)
        RememberedPassword::forget(settings, RememberedPassword::kLogin, previousName);
    settings.set(ConfigKeys::name, userName);
    if (ui->checkBox->isChecked()) {
        settings.set(ConfigKeys::checkbox, QStringLiteral("true"));
        RememberedPassword::save(settings, password, RememberedPassword::kLogin, userName);
    } else {
        settings.set(ConfigKeys::checkbox, QStringLiteral("false"));
        // Clearing the box also removes a password saved earlier under this same name.
        RememberedPassword::forget(settings, RememberedPassword::kLogin, userName);
    }
    const bool isChairman = ui->permission_cb->currentIndex() == 1;
    settings.set(ConfigKeys::permission, isChairman ? QStringLiteral("主席") : QStringLiteral("观众"));
    settings.sync();
    // Set before the connection starts, so the role is in place when the first answers come.
    session_.roomState().chairman = isChairman ? 1 : 0;

    // The button stays disabled from here until a refusal arrives, which keeps one attempt running
    // at a time.
    session_.interfaceSetEnv(serverAddress, serverPort(), userName, password,
                             isChairman ? QStringLiteral("1") : QStringLiteral("0"));
}

void LoginDialog::on_cancel_clicked()
{
    session_.CloseSocket();
    QCoreApplication::exit(0);
}

bool LoginDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::RoomListComplete: {
        hide();
        // Given no parent, since a child would be deleted together with this dialog.
        auto *rooms = new selRoomDialog(session_);
        rooms->setAttribute(Qt::WA_DeleteOnClose, false);
        rooms->show();
        session_.withdrawLoginDialog(this);
        // The dialog is still inside its own event handler, so it must not be deleted directly;
        // deleteLater waits for the event loop. Withdrawing first takes it out of the session
        // before it goes.
        deleteLater();
        return true;
    }
    case ZEvent::NameInUse:
        refuse(QStringLiteral("用户名重复    "));
        return true;
    case ZEvent::WrongPassword:
        refuse(QStringLiteral("密码错误    "));
        return true;
    case ZEvent::ConnectTimedOut:
        refuse(QStringLiteral("连接超时    "));
        return true;
    case ZEvent::TooManyConnections:
        refuse(QStringLiteral("超过最大连接数    "));
        return true;
    case ZEvent::RoomAssigned:
        hide();
        session_.withdrawLoginDialog(this);
        // The window is made before the meeting starts, and the login dialog has been withdrawn
        // before either.
        MeetingEntry::createMeetingWindow(session_);
        MeetingEntry::startMeeting(session_, MeetingEntry::HiddenUntilSplash);
        deleteLater();
        return true;
    default:
        return QDialog::event(event);
    }
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Escape by hiding itself, without going through on_cancel_clicked: the
    // socket would stay open and the program would not be told to exit.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    // The window's close button is the same as "取消".
    event->ignore();
    // The ignored event leaves the window in place; the program ends because the event loop is
    // told to exit.
    on_cancel_clicked();
}
