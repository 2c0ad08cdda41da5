// The meeting window's live speech captions (see the header).
#include "livecaptions.h"

#include "SpeechRecognizerWrapper.h"
#include "apppaths.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>

LiveCaptions::LiveCaptions(Hooks hooks) : hooks_(std::move(hooks)) {}

LiveCaptions::~LiveCaptions()
{
    release();
}

bool LiveCaptions::hasModelFile()
{
    const QString path = AppPaths::applicationFolder() + QStringLiteral("/") + QStringLiteral("ASRModel/model.md");
    const bool found = QFileInfo(path).isFile();
    qDebug().noquote() << (found ? QStringLiteral("找到 ASR 模型文件:") : QStringLiteral("未找到 ASR 模型文件:")) << path;
    return found;
}

void LiveCaptions::addMenuEntry(QMenu &menu)
{
    entry_ = menu.addAction(QStringLiteral("实时语音转文字"));
    entry_->setCheckable(true);
    entry_->setChecked(on_);
    QObject::connect(entry_, &QAction::triggered, &menu, [this] { followEntry(); });
}

void LiveCaptions::followEntry()
{
    on_ = entry_ && entry_->isChecked();
    if (on_) {
        if (client_) {
            client_->setPaused(false);
            hooks_.notice(QStringLiteral("【实时语音识别文字】: 开始语音转文字"));
        } else {
            startClient();
            qDebug() << "开启实时语音转文字";
        }
        return;
    }
    if (!client_)
        return;
    hooks_.notice(QStringLiteral("【实时语音识别文字】: 关闭实时语音转文字"));
    client_->setPaused(true);
    qDebug() << "关闭实时语音转文字";
}

void LiveCaptions::startClient()
{
    client_ = new SpeechRecognizerWrapper();
    // Its loading notices come from its loading thread; the session's
    // notice road takes them to the notice area and the history.
    client_->setNoticeSink(hooks_.notice);
    QObject::connect(client_, &SpeechRecognizerWrapper::recognitionResultReady, client_,
                     [this](const QString &text) { showSentence(text); }, Qt::QueuedConnection);
    const bool loaded = client_->Initialize(QStringLiteral("./libtarvelin.so"));
    hooks_.notice(loaded ? QStringLiteral("【实时语音识别文字】: 语音引擎加载成功") : QStringLiteral("语音识别引擎加载失败"));
    // Does nothing when the library was not loaded.
    client_->StartProcessingThread(nullptr, nullptr);
    // From now on the mixing thread hands it the room's sound.
    hooks_.feedClient(client_);
}

void LiveCaptions::showSentence(const QString &text)
{
    qDebug() << "识别结果:" << text;
    hooks_.notice(QStringLiteral("【实时语音识别文字】: ") + text);
}

void LiveCaptions::release()
{
    if (!client_)
        return;
    // The mixing thread lets go of it first; then its threads end.
    hooks_.feedClient(nullptr);
    delete client_;
    client_ = nullptr;
}
