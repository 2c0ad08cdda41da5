#pragma once

// The session's upload into the room's file store: one file at a time, on a
// thread the session owns, so that an upload goes on to its end whichever
// file store dialog started it and whether or not that dialog is still
// open. The current file store dialog shows its name and progress (it is a
// FileUploadView); "取消上传" in any dialog cancels it.
//
// Threads: start, cancel and the getters on the GUI thread (any thread is
// safe); the upload runs on the uploader's own thread, which the session's
// shutdown ends (stop).

#include "fileupload.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Zembrica;

// What a file store dialog shows of the running upload (GUI thread).
class FileUploadView
{
public:
    virtual ~FileUploadView() = default;
    // The uploaded file's name and its progress ("33.33%"); both empty when
    // a cancelled upload clears them.
    virtual void showUpload(const QString &name, const QString &progress) = 0;
};

class FileUploader
{
public:
    explicit FileUploader(Zembrica &session);
    ~FileUploader();
    FileUploader(const FileUploader &) = delete;
    FileUploader &operator=(const FileUploader &) = delete;

    enum class Start {
        Started,
        Busy,     // an upload runs (or still tells the server of its cancel)
        NoThread, // the thread could not be started: nothing is uploaded
    };
    // Uploads the local file at path into the store of the room named
    // gbkRoomName.
    Start start(const QString &path, const QByteArray &gbkRoomName);
    // The running upload stops before its next chunk and the server is
    // told to remove what it has.
    void cancel();
    // An upload runs, or its thread still tells the server of its cancel.
    bool isUploading() const;

    // What the labels show: the running upload's name and progress, empty
    // while none runs.
    struct Shown {
        QString name;
        QString progress;
    };
    Shown shown() const;

    // Paces the upload after each chunk (10 ms unless a test sets one); runs
    // on the upload thread. Set while no upload runs.
    void setChunkPause(std::function<void()> pause);

    // Shutdown, before the connection closes: a running upload is cancelled
    // and given up to grace to tell the server.
    void cancelAndWait(std::chrono::milliseconds grace);
    // Ends the thread (after the connection closed: its sends fail at once).
    void stop();

private:
    void run();
    void show(const QString &name, const QString &progress);

    Zembrica &session_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool threadFailed_ = false;
    bool quit_ = false;
    bool hasJob_ = false;
    bool busy_ = false; // a job was taken and is not finished
    QString path_;
    QByteArray roomName_;
    Shown shown_;
    std::function<void()> pause_;
    // Read by the upload before each chunk it sends.
    std::atomic<bool> uploading_{false};
};
