/*
 * Edits which users may enter a room, with one kind of message for asking, assigning and removing.
 * Init copies the rooms and users from the session into the two left-hand sources, the room combo
 * and the user list. Choosing a room sends type "0", the buttons send "1" to assign and "2" to
 * remove, and the list on the right is refilled when a RoomAccessList event arrives. Rooms are
 * looked up by the name shown, users are sent by name.
 */
#include "enterroomuserdialog.h"

#include "ui_enterroomuserdialog.h"

#include "adminpage.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

EnterRoomUserDialog::EnterRoomUserDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::EnterRoomUserDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    for (QListView *list : {ui->userlistView, ui->roomuserlistView}) {
        // Standard items are editable by default; without this a double click could change a name
        // in the list.
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    ui->userlistView->setModel(&userModel_);
    ui->roomuserlistView->setModel(&roomUserModel_);
    session_->receivers().adminRoomAccessPage.set(this);
}

EnterRoomUserDialog::~EnterRoomUserDialog()
{
    session_->receivers().adminRoomAccessPage.clear(this);
}

void EnterRoomUserDialog::GetConf()
{
    AdminPage::requestList(*session_, Wire::AdminRoomList);
}

std::string EnterRoomUserDialog::GetCurrentRoomID(const QString &roomName) const
{
    // The first room of that name wins, so of two rooms with equal names the later one cannot be
    // reached. No match gives "0".
    for (const CConferenceManager &room : rooms_) {
        if (AdminPage::fromGbk(room.roomName) == roomName)
            return room.roomID;
    }
    return "0";
}

void EnterRoomUserDialog::Init()
{
    ui->deptcomboBox->clear();
    ui->deptcomboBox->addItem(QStringLiteral("全部"));

    // Each change of the room shown asks for that room's users.
    rooms_ = AdminPage::rooms(*session_);
    // rooms_ is replaced before the combo is refilled because a change of the combo can run the
    // slot below, which looks the name up in rooms_. With the old list a new room's name would
    // give "0".
    ui->roomcomboBox->clear();
    for (const CConferenceManager &room : rooms_)
        ui->roomcomboBox->addItem(AdminPage::fromGbk(room.roomName));

    // Clearing deletes the old items, which the model owns; it takes over the new ones through
    // setItem.
    userModel_.clear();
    int row = 0;
    for (const CUserManager &user : AdminPage::users(*session_))
        userModel_.setItem(row++, new QStandardItem(AdminPage::fromGbk(user.userName)));

    // With no rooms the text is empty and the id asked for is "0".
    on_roomcomboBox_currentIndexChanged(ui->roomcomboBox->currentText());
}

void EnterRoomUserDialog::on_roomcomboBox_currentIndexChanged(const QString &roomName)
{
    // The user name stays empty, as a query concerns the whole room.
    send(GetCurrentRoomID(roomName), QString(), "0");
}

void EnterRoomUserDialog::on_userlistView_clicked(const QModelIndex &index)
{
    // Keeps the name, not the row, because the message carries the name.
    chosenUser_ = userModel_.index(index.row(), 0).data().toString();
}

void EnterRoomUserDialog::on_roomuserlistView_clicked(const QModelIndex &index)
{
    chosenRoomUser_ = roomUserModel_.index(index.row(), 0).data().toString();
}

void EnterRoomUserDialog::on_addpushButton_clicked()
{
    send(GetCurrentRoomID(ui->roomcomboBox->currentText()), chosenUser_, "1");
}

void EnterRoomUserDialog::on_deletepushButton_clicked()
{
    send(GetCurrentRoomID(ui->roomcomboBox->currentText()), chosenRoomUser_, "2");
}

void EnterRoomUserDialog::send(const std::string &roomID, const QString &userName, const char *type)
{
    // Tested before a message is built, so a name that is too long sends nothing.
    if (!AdminPage::fits(userName, Wire::kNameSize, QStringLiteral("用户名")))
        return;
    CConferenceMangerMessage message;
    message.Init();
    message.AddUserEnterRoomSettting(roomID, AdminPage::toGbk(userName), type);
    AdminPage::sendDocument(*session_, message, Wire::RoomAccess);
}

bool EnterRoomUserDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) != ZEvent::RoomAccessList)
        return QDialog::event(event);
    // The list is replaced as a whole, so users no longer in the answer disappear.
    roomUserModel_.clear();
    int row = 0;
    for (const UserEnterRoomSettting &entry : ZEvent::payloadOf<ZEvent::RoomAccess>(event))
        roomUserModel_.setItem(row++, new QStandardItem(AdminPage::fromGbk(entry.userName)));
    return true;
}
