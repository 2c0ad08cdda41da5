#pragma once

// The file store dialog's running download: one file at a time, into a
// local path the user chose. The dialog starts it on the GUI thread; the
// receive thread appends what the server sends. Safe from any thread.

#include <QString>

#include <cstdint>
#include <mutex>

class FileDownload
{
public:
    // Starts a download into path: the file is emptied first, since the data
    // of the download are appended to it. False when it cannot be written;
    // nothing is downloading then.
    bool start(const QString &path);
    // The dialog no longer takes data; the file stays as it is.
    void stop();
    bool isDownloading() const;
    QString progressText() const;

    // What one chunk of the server's data did.
    struct Step {
        QString progressText;  // "12.34%" when the chunk was taken, else empty
        QString completedPath; // the local path once the whole file is there
    };
    // Appends a chunk of a file of announcedSize bytes (never past that
    // size) while a download runs.
    Step append(std::int64_t announcedSize, const char *data, std::int64_t size);
    // The server gave the download up: its partial file is removed (only
    // while running: a finished file stays).
    void abort();

private:
    mutable std::mutex mutex_;
    bool downloading_ = false;
    QString localPath_;
    QString progressText_;
};
