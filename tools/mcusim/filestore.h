#pragma once

// The server's file store: one folder per room under a root folder (a
// temporary folder unless --files names one). It lists a room's files (50),
// takes the chairman's uploads (51) and deletions (53), sends a file in
// chunks of 100,000 bytes on a thread of its own, paced and cancelled by 54
// or by the next request (52): once a cancel has been taken, nothing more
// of that download is sent, so whatever the server answers afterwards
// follows its last chunk. The thread is joined by the cancel and by the
// destructor, and turns an offer (71 out) into notices
// (71 in) for the chosen participants (whose names the user list of
// administration gives, simadmin.h). Names on disk are the files' base
// names; any other name is refused.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SimFileStore
{
public:
    using Frame = std::vector<char>;
    using Sender = std::function<void(const Frame &)>;

    SimFileStore();
    ~SimFileStore();

    // The root folder (empty: a temporary one) and the pause between two
    // chunks of a download. False when the folder cannot be made.
    bool configure(const QString &root, int downloadPauseMs);
    QString root() const;

    // Message 50: the frames that answer it.
    std::vector<Frame> list(int roomId) const;
    // Message 51 from a connection (chairman only).
    void upload(int connection, int roomId, bool chairman, const QByteArray &payload);
    // Message 53 (chairman only).
    void remove(int roomId, bool chairman, const QByteArray &payload);
    // Message 52: the file's chunks go out through send, one by one.
    void download(int connection, int roomId, const QByteArray &payload, Sender send);
    // Message 54, or the connection went away. Returns once the download's
    // thread has ended.
    void cancelDownload(int connection);

    // Message 71 out: the GBK names of the users the offer is for and the
    // notice (71 in) each of them gets.
    struct Offer {
        std::vector<QByteArray> userNames;
        Frame notice;
    };
    static Offer offer(const QByteArray &document);

private:
    struct Download {
        std::mutex mutex;
        std::condition_variable wake;
        bool cancelled = false;
        std::thread thread;
    };
    static void stop(Download &download);
    QString roomFolder(int roomId) const;
    // The file's path in the room's folder, or empty for a name that is
    // not a plain base name.
    QString filePath(int roomId, const QByteArray &gbkName) const;

    mutable std::mutex mutex_;
    std::unique_ptr<QTemporaryDir> temporary_;
    QString root_;
    int downloadPauseMs_ = 10;
    std::map<int, QString> uploads_; // connection -> the file it uploads into
    std::map<int, std::shared_ptr<Download>> downloads_;
};
