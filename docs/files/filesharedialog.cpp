#include "filesharedialog.h"

#include "ui_filesharedialog.h"

#include "eventtarget.h"
#include "filedownload.h"
#include "fileupload.h"
#include "fileuserdialog.h"
#include "gbktext.h"
#include "offeredfilename.h"
#include "wire.h"
#include "customevents.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>


namespace {
const int kColumnWidths[] = {240, 95, 170};
} // namespace

FileShareDialog::FileShareDialog(std::shared_ptr<FileStoreSession> session, QWidget *parent)
    : QDialog(parent), session_(std::move(session)), ui(std::make_unique<Ui::FileShareDialog>())
{
    ui->setupUi(this);
    setFixedSize(size());
    model = new QStandardItemModel(this);
    setHeader();
    ui->fileShareTableView->setModel(model);
    ui->fileShareTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->fileShareTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->fileShareTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->fileShareTableView->verticalHeader()->hide();
    for (int column = 0; column < 3; ++column)
        ui->fileShareTableView->setColumnWidth(column, kColumnWidths[column]);

    // An upload or a download started from an earlier dialog runs on: this
    // one shows it.
    const FileUploader::Shown upload = session_->upload().shown();
    showUpload(upload.name, upload.progress);
    if (session_->download().isDownloading()) {
        ui->downloadFileNameLabel->setText(session_->download().fileName());
        ui->downloadLabel->setText(session_->download().progressText());
    }
    // The newest dialog is the one the list, the download and the upload reach.
    session_->fileStoreReceiver().set(this);
    ReFlesh();
}

FileShareDialog::~FileShareDialog()
{
    // Gone with the meeting window: like a close.
    leave();
}

FileUserDialog *FileShareDialog::fileUserDialog() const
{
    return fileUserDialog_.data();
}

void FileShareDialog::setSaveFileChooser(std::function<QString(const QString &)> chooser)
{
    saveFileChooser_ = std::move(chooser);
}

void FileShareDialog::setOpenFileChooser(std::function<QString()> chooser)
{
    openFileChooser_ = std::move(chooser);
}

void FileShareDialog::setHeader()
{
    model->setHorizontalHeaderLabels(
        {QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("修改时间")});
}

void FileShareDialog::SendDataType(const char *payload, int length, int type)
{
    session_->send(payload, length, type);
}

CFileShareDataPacketHead FileShareDialog::head(const QByteArray &gbkName, int status) const
{
    CFileShareDataPacketHead head;
    // The text fields keep their last byte for the terminating zero.
    GbkText::writeFieldBytes(head.fileName, sizeof(head.fileName) - 1, gbkName);
    GbkText::writeField(head.roomName, sizeof(head.roomName) - 1, session_->roomName());
    head.status = status;
    return head;
}

void FileShareDialog::sendHead(int type, const QByteArray &gbkName, int status)
{
    sendHead(type, head(gbkName, status));
}

void FileShareDialog::sendHead(int type, const CFileShareDataPacketHead &head)
{
    SendDataType(reinterpret_cast<const char *>(&head), sizeof(head), type);
}

void FileShareDialog::ReFlesh()
{
    sendHead(Wire::FileList, QByteArray());
}

void FileShareDialog::on_flashPushButton_clicked()
{
    ReFlesh();
}

void FileShareDialog::SetDownloadFileName(const QString &name)
{
    ui->downloadFileNameLabel->setText(name);
    ui->downloadLabel->clear();
}

void FileShareDialog::information(const QString &text)
{
    QMessageBox::information(this, QStringLiteral("提示"), text, QMessageBox::Ok);
}

bool FileShareDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::FileListComplete:
        showList(ZEvent::payloadOf<ZEvent::FileList>(event));
        return true;
    case ZEvent::DownloadProgress:
        ui->downloadLabel->setText(ZEvent::payloadOf<ZEvent::ProgressText>(event).text);
        return true;
    default:
        return QDialog::event(event);
    }
}

void FileShareDialog::showList(const ZEvent::FileList &list)
{
    list_ = list;
    model->clear();
    for (const ZEvent::FileEntry &entry : list_) {
        QList<QStandardItem *> row;
        for (const QString &text : {entry.fileName, entry.fileSize, entry.text2}) {
            auto *item = new QStandardItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            row << item;
        }
        model->appendRow(row);
    }
    setHeader();
    for (int column = 0; column < 3; ++column)
        ui->fileShareTableView->setColumnWidth(column, kColumnWidths[column]);

    // The selection follows its file, never its row: after a refresh
    // "下载" and "删除" act on the file the user chose or on none.
    selectedRow = -1;
    for (int row = 0; row < static_cast<int>(list_.size()); ++row) {
        if (!selectedName_.isNull() && list_[static_cast<std::size_t>(row)].gbkName == selectedName_) {
            selectedRow = row;
            break;
        }
    }
    if (selectedRow >= 0) {
        ui->fileShareTableView->selectRow(selectedRow);
    } else {
        selectedName_ = QByteArray();
        ui->fileShareTableView->clearSelection();
    }
}

void FileShareDialog::on_fileShareTableView_clicked(const QModelIndex &index)
{
    selectedRow = index.row();
    selectedName_ = selectedRow >= 0 && selectedRow < static_cast<int>(list_.size())
                        ? list_[static_cast<std::size_t>(selectedRow)].gbkName
                        : QByteArray();
}

const ZEvent::FileEntry *FileShareDialog::selectedEntry()
{
    if (selectedRow < 0 || selectedRow >= static_cast<int>(list_.size())) {
        information(QStringLiteral("未选中文件，请先选择文件 "));
        return nullptr;
    }
    return &list_[static_cast<std::size_t>(selectedRow)];
}

// ---------------------------------------------------------------------------
// Upload

void FileShareDialog::on_uploadPushButton_clicked()
{
    if (!session_->isChairman()) {
        information(QStringLiteral("主席才具有上传权限"));
        return;
    }
    // One upload at a time, also while a cancelled one tells the server.
    if (session_->upload().isUploading())
        return;
    const QString path = openFileChooser_
                             ? openFileChooser_()
                             : QFileDialog::getOpenFileName(parentWidget(), QStringLiteral("上传文件"));
    if (path.isEmpty()) {
        information(QStringLiteral("未选择文件，请先选择文件 "));
        return;
    }
    // The size travels as a signed 32-bit number.
    if (QFileInfo(path).size() > FileUpload::kMaxSize) {
        information(QStringLiteral("文件不能超过2GB，无法上传 "));
        return;
    }
    if (threadStartFailed_)
        return;
    uploadPath = path;
    // No thread, no upload; and none from this dialog for the rest of its life.
    if (session_->upload().start(uploadPath, GbkText::fromUnicode(session_->roomName()))
        == FileUploader::Start::NoThread)
        threadStartFailed_ = true;
}

void FileShareDialog::showUpload(const QString &name, const QString &progress)
{
    ui->uploadFileLabel->setText(name);
    ui->uploadLabel->setText(progress);
}

void FileShareDialog::on_cancelUploadPushButton_clicked()
{
    session_->upload().cancel();
}

// ---------------------------------------------------------------------------
// Download

void FileShareDialog::on_downloadPushButton_clicked()
{
    if (session_->download().isDownloading())
        return;
    const ZEvent::FileEntry *entry = selectedEntry();
    if (!entry)
        return;
    const ZEvent::FileEntry chosen = *entry;
    // Only a base name is proposed: the name is the server's, never a path.
    const QString proposed = OfferedFileName::baseName(chosen.fileName);
    const QString target = saveFileChooser_ ? saveFileChooser_(proposed)
                                            : QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存文件"), proposed);
    if (target.isEmpty())
        return;
    const CFileShareDataPacketHead request = head(chosen.gbkName);
    // The server's data name the file in the bytes the request names it.
    if (!session_->download().start(target, GbkText::readField(request.fileName, sizeof(request.fileName)))) {
        information(QStringLiteral("无法写入文件 ") + target);
        return;
    }
    SetDownloadFileName(chosen.fileName);
    sendHead(Wire::FileDownload, request);
}

void FileShareDialog::cancelDownload()
{
    CFileShareDataPacketHead cancel;
    sendHead(Wire::FileCancel, cancel);
    // Data the server sent before it took the cancel may still be on the
    // way: the list's answer comes after them.
    if (session_->download().isDownloading())
        ReFlesh();
    // Only a running download's partial file is removed; a finished one stays.
    const bool wasDownloading = session_->download().cancel();
    ui->downloadLabel->clear();
    ui->downloadFileNameLabel->clear();
    if (wasDownloading)
        session_->offerWaitingDownload();
}

void FileShareDialog::on_cancelDowloadPushButton_clicked()
{
    cancelDownload();
}

void FileShareDialog::leave()
{
    // A running download goes on to its end, as an upload does ("取消下载"
    // in the next dialog stops it); this dialog no longer shows anything.
    session_->fileStoreReceiver().clear(this);
}

void FileShareDialog::closeEvent(QCloseEvent *event)
{
    leave();
    QDialog::closeEvent(event);
}

void FileShareDialog::done(int result)
{
    // Escape rejects without a close event: it ends the dialog like a close.
    leave();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------
// Delete and offer

void FileShareDialog::on_deletePushButton_clicked()
{
    if (!session_->isChairman()) {
        information(QStringLiteral("主席才具有删除权限"));
        return;
    }
    const ZEvent::FileEntry *entry = selectedEntry();
    if (!entry)
        return;
    const ZEvent::FileEntry chosen = *entry;
    // The question names the file: that one is deleted, whatever a refresh
    // does to the list meanwhile.
    QMessageBox question(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否删除该文件"),
                         QMessageBox::NoButton, this);
    question.setInformativeText(chosen.fileName);
    QPushButton *yes = question.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
    question.addButton(QStringLiteral("取消"), QMessageBox::NoRole);
    question.exec();
    if (question.clickedButton() != yes)
        return;
    sendHead(Wire::FileFinishOrDelete, chosen.gbkName);
    ReFlesh();
}

void FileShareDialog::on_send_pushButton_clicked()
{
    const ZEvent::FileEntry *entry = selectedEntry();
    if (!entry)
        return;
    auto *offer = new FileUserDialog(session_, this);
    offer->SetFileName(entry->gbkName);
    fileUserDialog_ = offer;
    offer->setModal(true);
    offer->show();
}
