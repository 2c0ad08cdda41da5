/*
 * Lets the chairman request a video link with one other participant and later end it. The
 * constructor builds the widgets by hand and fills the user list once; both buttons then go
 * through sendRequest, which packs the request into a control message. linkOpen_ and linkedName_
 * remember the request sent, so the cancel button and closing the dialog end that same link.
 * Nothing here waits for an answer: linkOpen_ means requested, not established.
 */
#include "p2pconnectdialog.h"

#include "gbktext.h"
#include "informationbox.h"
#include "wire.h"
#include "zembrica.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

P2PConnectDialog::P2PConnectDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("P2PConnectDialog"));
    setWindowTitle(QStringLiteral("点对点视频连线"));
    setFixedSize(327, 104);

    label_ = new QLabel(QStringLiteral("请选择点对点的用户"), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setGeometry(20, 12, 190, 24);
    userComboBox_ = new QComboBox(this);
    userComboBox_->setObjectName(QStringLiteral("userComboBox"));
    userComboBox_->setGeometry(20, 44, 190, 28);
    pushButton_ = new QPushButton(QStringLiteral("连线"), this);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    pushButton_->setGeometry(225, 12, 85, 30);
    pushButton_2_ = new QPushButton(QStringLiteral("取消"), this);
    pushButton_2_->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2_->setGeometry(225, 56, 85, 30);

    // The local user is left out of the choice. The list is a snapshot, so participants who join
    // later don't appear in it.
    const QString own = zembrica->ownNameUnicode();
    for (const CPlayerData &user : zembrica->userListSnapshot()) {
        const QString name = GbkText::readFieldUnicode(user.userName, Wire::kNameSize);
        if (name != own)
            userComboBox_->addItem(name);
    }
    // Connects on_pushButton_clicked and on_pushButton_2_clicked by the object names set above, so
    // it must come after the children are created and named; changing a name on one side alone
    // loses the connection.
    QMetaObject::connectSlotsByName(this);
}

void P2PConnectDialog::sendRequest(bool open, const QString &name)
{
    // Zero-initialised, so the bytes not set below go out as 0.
    CControlMessage message{};
    message.byte0 = open ? 1 : 0;
    // Only the low byte fits: room 300 is sent as 300 & 0xFF = 44.
    message.byte2 = static_cast<std::uint8_t>(zembrica->roomState().roomId.load() & 0xFF);
    GbkText::writeField(message.firstName, sizeof(message.firstName), name);
    zembrica->SendDataType(reinterpret_cast<const char *>(&message), sizeof(message), Wire::PeerLink);
}

void P2PConnectDialog::on_pushButton_clicked()
{
    if (zembrica->roomState().chairman == 0) {
        showInformationBox(nullptr, QStringLiteral("主席才具有打开点对点视频连线权限"));
        return;
    }
    const QString name = userComboBox_->currentText();
    if (name.isEmpty())
        return;
    sendRequest(true, name);
    // Disabled until the link is ended, so a second request can't overwrite linkedName_ while the
    // first is open.
    pushButton_->setEnabled(false);
    linkOpen_ = true;
    linkedName_ = name;
}

void P2PConnectDialog::on_pushButton_2_clicked()
{
    // Without an open request this does nothing, which lets closeEvent call it every time. The
    // dialog itself stays open after a click.
    if (!linkOpen_)
        return;
    sendRequest(false, linkedName_);
    pushButton_->setEnabled(true);
    linkOpen_ = false;
    linkedName_.clear();
}

void P2PConnectDialog::closeEvent(QCloseEvent *event)
{
    on_pushButton_2_clicked();
    event->accept();
}
