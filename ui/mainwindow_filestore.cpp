// The room's file store in the meeting window: "文件共享" opens a new file
// store dialog each time, and a file offered to this participant downloads
// into the current one (BeginDownloadFile).
#include "mainwindow.h"

#include "filesharedialog.h"

void MainWindow::registerFileStore()
{
    openers_->provide<FileShareDialog>(Opener::FileShare, FileStoreSession::of(session_));
    showDownloadName_ = [](QDialog &dialog, const QString &offeredName) {
        if (auto *store = qobject_cast<FileShareDialog *>(&dialog))
            store->SetDownloadFileName(offeredName);
    };
}
