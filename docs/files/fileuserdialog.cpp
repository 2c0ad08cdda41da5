/*
 * Shows the users the server reports as tickable rows and turns the ticked ones into one offer of
 * a stored file. The constructor registers the dialog as receiver and asks for the list; the
 * answer comes back as an event, from which event() rebuilds the model. Each row keeps the name
 * twice, decoded for display and as raw bytes for the reply. SetFileName has to run before the
 * user confirms, because the offer and the notice take the file's name from there.
 */
#include "fileuserdialog.h"

#include "CConferenceManager.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "wire.h"
#include "yesnobox.h"
#include "customevents.h"
#include "recordevents.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

namespace {
// A user's name as the server sent it: it goes back in those bytes.
constexpr int kGbkNameRole = Qt::UserRole + 1;
} // namespace

FileUserDialog::FileUserDialog(std::shared_ptr<FileStoreSession> session, QWidget *parent)
    : QDialog(parent),
      session_(std::move(session)),
      userlistView(new QListView(this)),
      checkBox(new QCheckBox(QStringLiteral("全选"), this)),
      addpushButton(new QPushButton(QStringLiteral("确定"), this)),
      deletepushButton(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("指定用户接收文件"));
    resize(298, 300);
    userlistView->setObjectName(QStringLiteral("userlistView"));
    checkBox->setObjectName(QStringLiteral("checkBox"));
    addpushButton->setObjectName(QStringLiteral("addpushButton"));
    deletepushButton->setObjectName(QStringLiteral("deletepushButton"));
    userlistView->setGeometry(8, 8, 281, 211);
    userlistView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    checkBox->setGeometry(8, 226, 120, 24);
    addpushButton->setGeometry(8, 258, 100, 32);
    deletepushButton->setGeometry(189, 258, 100, 32);
    // Finds the on_..._clicked slots by the object names set above, so the children must be named
    // before this call, and renaming one without its slot disconnects it.
    QMetaObject::connectSlotsByName(this);

    // The answer comes through the newest dialog: registered before asking.
    session_->offerReceiver().set(this);
    session_->send(nullptr, 0, Wire::AdminUserList);
}

FileUserDialog::~FileUserDialog()
{
    session_->offerReceiver().clear(this);
}

void FileUserDialog::SetFileName(const QByteArray &gbkName)
{
    fileName_ = gbkName.left(GbkText::fittingLength(gbkName, 99));
}

void FileUserDialog::Reflesh(const ZEvent::AdminUsers &users)
{
    auto *fresh = new QStandardItemModel(this);
    for (const CUserManager &user : users) {
        const QByteArray gbkName = QByteArray::fromStdString(user.userName);
        auto *item = new QStandardItem(GbkText::toUnicode(gbkName));
        item->setData(gbkName, kGbkNameRole);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        fresh->appendRow(item);
    }
    // The view does not own its model, so the old one is deleted here, after the view has moved to
    // the new one. For the first list model is null and the delete does nothing.
    userlistView->setModel(fresh);
    delete model;
    model = fresh;
}

bool FileUserDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::FileUserList)
        Reflesh(ZEvent::payloadOf<ZEvent::AdminUsers>(event));
    return QDialog::event(event);
}

void FileUserDialog::on_checkBox_clicked(bool checked)
{
    // Until the first list has arrived there are no rows to tick.
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(); ++row)
        model->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void FileUserDialog::on_deletepushButton_clicked()
{
    close();
}

void FileUserDialog::on_addpushButton_clicked()
{
    if (!YesNoBox::ask(QStringLiteral("是否给勾选的用户发送文件"), QStringLiteral("确定"), QStringLiteral("取消")))
        return;

    const std::string roomId = std::to_string(session_->roomId());
    CConferenceMangerMessage offer;
    offer.Init();
    QString chosen;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QStandardItem *item = model->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        chosen += item->text() + QLatin1Char(' ');
        // The limit is one byte below the size of the name field.
        const QByteArray gbkName = item->data(kGbkNameRole).toByteArray();
        offer.AddFileDownloadSetting(roomId, gbkName.left(GbkText::fittingLength(gbkName, Wire::kNameSize - 1)).toStdString(),
                                     fileName_.toStdString());
        offer.FininshAdd();
    }
    const QString ownName = GbkText::readFieldUnicode(session_->ownName().data(), Wire::kNameSize);
    // With B and C ticked, chosen is "B C ", trailing space included, which separates the last
    // name from the verb.
    session_->showNotice(ownName + QStringLiteral(" 对 ") + chosen + QStringLiteral("发送了:")
                        + GbkText::toUnicode(fileName_));
    // Kept in a local because send gets a pointer into it.
    const std::string text = offer.GetDoc();
    session_->send(text.data(), static_cast<int>(text.size()), Wire::FileOffer);
    close();
}
