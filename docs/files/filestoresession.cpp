/*
 * Forwards every FileStoreSession call straight to one Zembrica, keeping no copy of the room, role
 * or transfers, so callers get the session's answer at the time of the call.
 */
#include "filestoresession.h"

#include "zembrica.h"

namespace {

// The one place where the file store reaches the session.
class MeetingFileStore final : public FileStoreSession
{
public:
    explicit MeetingFileStore(Zembrica &session)
        : session_(session)
    {
    }

    void send(const char *payload, int length, int type) override { session_.SendDataType(payload, length, type); }
    QString roomName() const override { return session_.roomName(); }
    int roomId() const override { return session_.roomState().roomId.load(); }
    // Any non-zero value counts as chairman; it is loaded anew on each call, so a changed role
    // shows at the next check.
    bool isChairman() const override { return session_.roomState().chairman.load() != 0; }
    Wire::NameField ownName() const override { return session_.ownName(); }
    void showNotice(const QString &text) override { session_.ShowMessage(text); }
    FileUploader &upload() override { return session_.fileUpload(); }
    FileDownload &download() override { return session_.fileDownload(); }
    void offerWaitingDownload() override { session_.offerWaitingDownload(); }
    EventTarget &fileStoreReceiver() override { return session_.dialogReceivers().fileShareDialog; }
    EventTarget &offerReceiver() override { return session_.dialogReceivers().fileUserDialog; }

private:
    // Not owned: the shared_ptr keeps only this adapter alive, so the session must outlive every
    // holder.
    Zembrica &session_;
};

} // namespace

// Each call makes a separate adapter, but those made for one session all forward to it.
std::shared_ptr<FileStoreSession> FileStoreSession::of(Zembrica &session)
{
    return std::make_shared<MeetingFileStore>(session);
}
