#pragma once

// Offers one stored file to chosen participants: lists the users the
// server knows (asked for with a bare 70 when the dialog is made; the
// answer arrives as event 1136 to the newest such dialog), and sends the
// server one document (71) naming the room, each ticked user and the file.
// Any participant may offer a file.

#include "customevents.h"
#include "recordevents.h"
#include "filestoresession.h"

#include <QDialog>

class QCheckBox;
class QListView;
class QPushButton;
class QStandardItemModel;

class FileUserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FileUserDialog(std::shared_ptr<FileStoreSession> session, QWidget *parent = nullptr);
    ~FileUserDialog() override;

    // The stored file's name, as the server sent it (GBK).
    void SetFileName(const QByteArray &gbkName);
    // Rebuilds the list, every row unticked.
    void Reflesh(const ZEvent::AdminUsers &users);

    QListView *userList() const { return userlistView; }

protected:
    bool event(QEvent *event) override;

private slots:
    void on_checkBox_clicked(bool checked);
    void on_addpushButton_clicked();
    void on_deletepushButton_clicked();

private:
    std::shared_ptr<FileStoreSession> session_;
    QListView *userlistView;
    QCheckBox *checkBox;
    QPushButton *addpushButton;
    QPushButton *deletepushButton;
    QStandardItemModel *model = nullptr;
    QByteArray fileName_;
};
