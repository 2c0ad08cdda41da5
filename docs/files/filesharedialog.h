#pragma once

// The room's file store: the list of stored files, upload (chairman only;
// the session's FileUploader runs it), download into a local file (the data
// arrive on the receive thread and go through the session's FileDownload),
// delete (chairman only) and the offer of a stored file to chosen
// participants.
//
// The newest dialog is the current one: the server's list, the download's
// progress and the upload's progress reach it until it closes. Closing it,
// by its close button or by Escape, only hides it: a running download or
// upload goes on to its end, which the notices say, and the next dialog
// shows it ("取消下载" there stops a download).

#include "customevents.h"
#include "filestorelist.h"
#include "filestoresession.h"
#include "fileuploader.h"
#include "wire.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QStandardItemModel;
class FileUserDialog;
namespace Ui {
class FileShareDialog;
}

class FileShareDialog : public QDialog, public FileUploadView
{
    Q_OBJECT

public:
    explicit FileShareDialog(std::shared_ptr<FileStoreSession> session, QWidget *parent = nullptr);
    ~FileShareDialog() override;

    // Sends the list request.
    void ReFlesh();
    // Frames a payload as message type and sends it.
    void SendDataType(const char *payload, int length, int type);
    // The name of the stored file being downloaded.
    void SetDownloadFileName(const QString &name);

    // The offer dialog the last "发送" made (nullptr before).
    FileUserDialog *fileUserDialog() const;

    // How files are chosen: a file dialog unless a test sets one. The save
    // chooser gets the proposed base name and returns the path (empty:
    // cancelled); the open chooser returns the file to upload.
    void setSaveFileChooser(std::function<QString(const QString &proposed)> chooser);
    void setOpenFileChooser(std::function<QString()> chooser);

    // The session's upload, on the GUI thread.
    void showUpload(const QString &name, const QString &progress) override;

public slots:
    // Escape, the close button and any other end of the dialog come here.
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_uploadPushButton_clicked();
    void on_fileShareTableView_clicked(const QModelIndex &index);
    void on_downloadPushButton_clicked();
    void on_deletePushButton_clicked();
    void on_send_pushButton_clicked();
    void on_cancelUploadPushButton_clicked();
    void on_cancelDowloadPushButton_clicked();
    void on_flashPushButton_clicked();

private:
    void showList(const ZEvent::FileList &list);
    void setHeader();
    // The entry of the selected row, or nullptr (told to the user) when none.
    const ZEvent::FileEntry *selectedEntry();
    CFileShareDataPacketHead head(const QByteArray &gbkName, int status = 0) const;
    void sendHead(int type, const QByteArray &gbkName, int status = 0);
    void sendHead(int type, const CFileShareDataPacketHead &head);
    // "取消下载": tells the server, asks for the list (whose answer follows
    // the cancelled download's last data) and removes the partial file.
    void cancelDownload();
    // No longer the current dialog: nothing more is shown here.
    void leave();
    void information(const QString &text);

    std::shared_ptr<FileStoreSession> session_;
    std::unique_ptr<Ui::FileShareDialog> ui;
    QStandardItemModel *model = nullptr;
    ZEvent::FileList list_;
    int selectedRow = -1;
    // The selected file by its name: a refresh can move it to another row.
    QByteArray selectedName_;
    QPointer<FileUserDialog> fileUserDialog_;

    QString uploadPath;
    bool threadStartFailed_ = false;

    std::function<QString(const QString &)> saveFileChooser_;
    std::function<QString()> openFileChooser_;
};
