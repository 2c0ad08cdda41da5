#pragma once

// The room's file store: the list of stored files, upload (chairman only)
// on a thread of the dialog, download into a local file (the data arrive on
// the receive thread and go through the session's FileDownload), delete
// (chairman only) and the offer of a stored file to chosen participants.
//
// The newest dialog is the current one: the server's list and download
// progress reach it until its window is closed. Closing it cancels a
// running download (its data would reach no dialog). The dialog is hidden,
// not destroyed, and lives until its upload thread has ended.

#include "customevents.h"
#include "eventtarget.h"
#include "wire.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QStandardItemModel;
class FileUserDialog;
namespace Ui {
class FileShareDialog;
}

class FileShareDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FileShareDialog(QWidget *parent = nullptr);
    ~FileShareDialog() override;

    // Sends the list request.
    void ReFlesh();
    // Frames a payload as message type and sends it.
    void SendDataType(const char *payload, int length, int type);
    // The name of the stored file being downloaded.
    void SetDownloadFileName(const QString &name);

    bool isUploading() const { return uploading_; }
    // The offer dialog the last "发送" made (nullptr before).
    FileUserDialog *fileUserDialog() const;

    // How files are chosen: a file dialog unless a test sets one. The save
    // chooser gets the proposed base name and returns the path (empty:
    // cancelled); the open chooser returns the file to upload.
    void setSaveFileChooser(std::function<QString(const QString &proposed)> chooser);
    void setOpenFileChooser(std::function<QString()> chooser);
    // Paces the upload after each chunk (10 ms unless a test sets one);
    // runs on the upload thread.
    void setChunkPause(std::function<void()> pause);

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
    static void FileUploadThread(FileShareDialog *dialog);
    void showList(const ZEvent::FileList &list);
    void setHeader();
    // The entry of the selected row, or nullptr (told to the user) when none.
    const ZEvent::FileEntry *selectedEntry();
    CFileShareDataPacketHead head(const QByteArray &gbkName, int status = 0) const;
    void sendHead(int type, const QByteArray &gbkName, int status = 0);
    void sendHead(int type, const CFileShareDataPacketHead &head);
    // "取消下载" and closing: tells the server, asks for the list (whose
    // answer follows the cancelled download's last data) and removes the
    // partial file.
    void cancelDownload();
    void information(const QString &text);

    std::unique_ptr<Ui::FileShareDialog> ui;
    QStandardItemModel *model = nullptr;
    ZEvent::FileList list_;
    int selectedRow = -1;
    // The selected file by its name: a refresh can move it to another row.
    QByteArray selectedName_;
    QPointer<FileUserDialog> fileUserDialog_;

    QString uploadPath;
    std::atomic<bool> uploading_{false};
    // The upload thread runs (also while it tells the server of a cancel).
    std::atomic<bool> workerBusy_{false};
    bool threadStartFailed_ = false;
    std::thread worker_;
    // The upload thread's road to this dialog's labels.
    EventTarget uploadTexts_;

    std::function<QString(const QString &)> saveFileChooser_;
    std::function<QString()> openFileChooser_;
    std::function<void()> chunkPause_;
};
