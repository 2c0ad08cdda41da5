#include "filestoresession.h"

#include "zembrica.h"

namespace {

// The one place where the file store reaches the program's session.
class MeetingFileStore final : public FileStoreSession
{
public:
    void send(const char *payload, int length, int type) override { zembrica->SendDataType(payload, length, type); }
    QString roomName() const override { return zembrica->roomName(); }
    int roomId() const override { return zembrica->roomState().roomId.load(); }
    bool isChairman() const override { return zembrica->roomState().chairman.load() != 0; }
    Wire::NameField ownName() const override { return zembrica->ownName(); }
    void showNotice(const QString &text) override { zembrica->ShowMessage(text); }
    FileUploader &upload() override { return zembrica->fileUpload; }
    FileDownload &download() override { return zembrica->fileDownload; }
    void offerWaitingDownload() override { zembrica->offerWaitingDownload(); }
    EventTarget &fileStoreReceiver() override { return zembrica->dialogs.fileShareDialog; }
    EventTarget &offerReceiver() override { return zembrica->dialogs.fileUserDialog; }
};

} // namespace

FileStoreSession &FileStoreSession::ofTheMeeting()
{
    static MeetingFileStore meeting;
    return meeting;
}
