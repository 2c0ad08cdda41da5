#pragma once

// The caption client: loads the speech library "libtarvelin.so" at run time,
// builds one recogniser on a model-loading thread, queues the room's 60 ms
// frames (from the mixing thread) and feeds them to the recogniser on a
// processing thread. Each finished sentence comes out as a signal.
//
// Threads: the GUI thread owns the object and calls Initialize, the thread
// controls, setPaused and the destructor; AddAudioToQueue is called by the
// mixing thread; the signals are emitted from the worker threads (connect
// them queued). The library, the recogniser and the queue live in a state
// object that the worker threads share. Uninitialize (and the destructor)
// stops both threads and joins them: the processing thread ends within the
// block in hand, the model load gives up at its next check (a library
// without the stoppable load is waited for); then the library is closed.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QThread;
struct SpeechLibraryState;

class SpeechRecognizerWrapper : public QObject
{
    Q_OBJECT
public:
    using TextCallback = void (*)(const char *text, void *userData);
    // Receives the loading notices ("【实时语音识别文字】: ..."), on the
    // loading thread; the owner passes them on to the notice area.
    using NoticeSink = std::function<void(const QString &notice)>;

    // About 30 s of 60 ms frames: enough to ride out a slow recogniser
    // without letting memory grow while it is stuck.
    static constexpr int kMaxQueuedBlocks = 500;

    explicit SpeechRecognizerWrapper(QObject *parent = nullptr);
    ~SpeechRecognizerWrapper() override;

    static QString defaultLibraryPath() { return QStringLiteral("libtarvelin.so"); }

    // Before Initialize.
    void setNoticeSink(NoticeSink notices) { notices_ = std::move(notices); }

    // Loads the library and starts loading the model; false when the
    // library or one of its six required functions is missing.
    bool Initialize(const QString &path = QString());
    bool StartProcessingThread(TextCallback callback = nullptr, void *userData = nullptr);
    void StopProcessingThread();
    void AddAudioToQueue(const std::int16_t *samples, int count);
    void Uninitialize();

    static std::string UTF8ToLocal(const std::string &text) { return text; }

    bool isInitialized() const { return initialized; }
    bool isLoadingModel() const;
    bool isModelReady() const;
    bool isCaptionsActive() const;
    bool isPaused() const;
    void setPaused(bool paused);
    int queuedBlocks() const;

signals:
    void recognitionResultReady(const QString &text);
    void statusMessageChanged(const QString &text);

public slots:
    void onModelLoadingFinished();
    void onProcessingThreadFinished();

private:
    bool loadLibrary(const QString &path);
    void unloadLibrary();
    void *resolveSymbol(const char *name);

    std::shared_ptr<SpeechLibraryState> state_;
    NoticeSink notices_;
    QThread *loadingThread_ = nullptr;
    QThread *processingThread_ = nullptr;
    bool initialized = false;
};
