#pragma once

// What the file store dialogs take from the meeting's session, all of it
// here: the road to the server, the room and the user's role, the notices,
// the session's upload and download (which outlive any dialog), and the
// receivers that the server's answers reach. The meeting window gives the
// session's side to each file store dialog, which keeps it as long as it
// lives. GUI thread only.

#include "wireframe.h"

#include <QString>

#include <memory>

class EventTarget;
class FileDownload;
class FileUploader;
class Zembrica;

class FileStoreSession
{
public:
    virtual ~FileStoreSession() = default;

    // Frames the payload as a message of that type and sends it.
    virtual void send(const char *payload, int length, int type) = 0;
    virtual QString roomName() const = 0;
    virtual int roomId() const = 0;
    virtual bool isChairman() const = 0;
    // The own name as it travels (GBK).
    virtual Wire::NameField ownName() const = 0;
    // A line in the meeting's notices.
    virtual void showNotice(const QString &text) = 0;

    virtual FileUploader &upload() = 0;
    virtual FileDownload &download() = 0;
    // After a download ended: the next offered file, if one waits, is asked about.
    virtual void offerWaitingDownload() = 0;

    // The newest file store dialog gets the list and the progress, the
    // newest offer dialog the user list.
    virtual EventTarget &fileStoreReceiver() = 0;
    virtual EventTarget &offerReceiver() = 0;

    // The session's side (filestoresession.cpp).
    static std::shared_ptr<FileStoreSession> of(Zembrica &session);
};
