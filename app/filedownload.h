#pragma once

// The file store's running download: one file at a time, into a local path
// the user chose. A file store dialog starts it on the GUI thread; the
// receive thread appends what the server sends, also after the dialog
// closed. Safe from any thread.
//
// The server's data carry the stored file's name but no other mark of the
// request they answer, so data of an earlier download can still arrive
// when the next one runs. Two rules keep them out of the next file:
// - data that name another file than the one asked for are not ours;
// - after a cancel the server is asked for the file list: on the one
//   connection its answer comes after the last data the server sent for
//   the cancelled download, so until that answer, data that name the
//   cancelled file (or no file) are the cancelled download's.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

class FileDownload
{
public:
    // Starts a download of the stored file requestedName (the GBK bytes of
    // the request's name field) into path: the file is emptied first, since
    // the data of the download are appended to it. False when it cannot be
    // written; nothing is downloading then.
    bool start(const QString &path, const QByteArray &requestedName);
    // The dialog no longer takes data; the file stays as it is.
    void stop();
    bool isDownloading() const;
    QString progressText() const;
    // The stored file's name of the running or last download.
    QString fileName() const;

    // What one message of the server's data did.
    struct Step {
        QString progressText;  // "12.34%" when the data were taken, else empty
        QString completedPath; // the local path once the whole file is there
        bool failed = false;   // the file was said to be smaller than what arrived: removed
    };
    // Appends the data of a file of announcedSize bytes (never past that
    // size) while a download of that file runs. An empty file (size 0)
    // completes at once. headName is the name field of the server's head.
    Step append(const QByteArray &headName, std::int64_t announcedSize, const char *data, std::int64_t size);
    // The server reports the download of headName failed: the partial file
    // is removed. True when that was the running download.
    bool fail(const QByteArray &headName);
    // The server gave the download up: its partial file is removed (only
    // while running: a finished file stays). True when one was running.
    bool abort();
    // The user gave the running download up, after the cancel and a list
    // request went out: its partial file is removed, and its data still on
    // the way are dropped until the list's answer. True when one was running.
    bool cancel();

    // Every list request sent and every list the server begins (status 0):
    // the answer that ends a cancelled download's data is counted out.
    void listRequested();
    void listBegun();
    // A new connection: nothing of an earlier one is on the way.
    void connectionStarted();

private:
    bool belongsToRunning(const QByteArray &headName);
    // Removes the running download's partial file and ends it (lock held).
    void dropPartialLocked();

    mutable std::mutex mutex_;
    bool downloading_ = false;
    QString localPath_;
    QByteArray requestedName_;
    QString progressText_;

    std::uint64_t listRequests_ = 0;
    std::uint64_t listBegins_ = 0;
    bool draining_ = false;
    QByteArray drainingName_;
    std::uint64_t drainUntil_ = 0; // the list begin that ends the draining
};
