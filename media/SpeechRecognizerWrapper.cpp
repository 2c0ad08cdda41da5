#include "SpeechRecognizerWrapper.h"

#include "apppaths.h"
#include "threadhandoff.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {
using CreateFn = void *(*)();
using CreateUnlessStoppedFn = void *(*)(int (*)(void *), void *);
using DestroyFn = void (*)(void *);
using ProcessFn = const char *(*)(void *, const std::int16_t *, int, int);
using IntermediateFn = const char *(*)(void *);
using ResetFn = void (*)(void *);
using FreeStringFn = void (*)(const char *);
} // namespace

struct SpeechLibraryState {
    void *library = nullptr;
    CreateFn CreateSpeechRecognizer = nullptr;
    // Optional: a load that gives up when asked (libraries without it are
    // waited for).
    CreateUnlessStoppedFn CreateSpeechRecognizerUnlessStopped = nullptr;
    DestroyFn DestroySpeechRecognizer = nullptr;
    ProcessFn ProcessAudioData = nullptr;
    IntermediateFn GetIntermediateResult = nullptr;
    ResetFn ResetRecognizer = nullptr;
    FreeStringFn FreeString = nullptr;

    std::atomic<bool> loadingModel{false};
    std::atomic<bool> modelReady{false};
    std::atomic<bool> captionsActive{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> paused{false};
    // The wrapper is uninitialising: the load gives up where it can, and a
    // recogniser built all the same is destroyed at once.
    std::atomic<bool> abandoned{false};

    std::mutex recognizerMutex;
    void *recognizer = nullptr;

    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<std::vector<std::int16_t>> audioQueue;

    std::atomic<SpeechRecognizerWrapper::TextCallback> callback{nullptr};
    std::atomic<void *> callbackData{nullptr};
    // Where the loading notices go (set before the loading thread starts).
    SpeechRecognizerWrapper::NoticeSink notices;

    // The wrapper to emit signals on; cleared (under the mutex) before the
    // wrapper goes away, so a late thread never touches a deleted object.
    std::mutex ownerMutex;
    SpeechRecognizerWrapper *owner = nullptr;

    template <typename Emit>
    void emitToOwner(Emit emitSignal)
    {
        std::lock_guard<std::mutex> lock(ownerMutex);
        if (owner)
            emitSignal(owner);
    }

    ~SpeechLibraryState()
    {
        if (recognizer && DestroySpeechRecognizer)
            DestroySpeechRecognizer(recognizer);
        recognizer = nullptr;
        if (library)
            dlclose(library);
    }
};

namespace {

// Runs a function on its own thread, keeping the shared state alive until it ends.
class SpeechThread : public QThread
{
public:
    SpeechThread(std::shared_ptr<SpeechLibraryState> state, std::function<void(SpeechLibraryState &)> body)
        : state_(std::move(state)), body_(std::move(body))
    {
    }

protected:
    void run() override
    {
        body_(*state_);
        ThreadHandoff::release(this); // what the thread did happens before wait() returns
    }

private:
    std::shared_ptr<SpeechLibraryState> state_;
    std::function<void(SpeechLibraryState &)> body_;
};

// What the library's stoppable load asks.
int loadAbandoned(void *state)
{
    return static_cast<SpeechLibraryState *>(state)->abandoned ? 1 : 0;
}

// Waits for the thread to end and frees it.
void joinThread(QThread *&thread)
{
    if (!thread)
        return;
    thread->wait();
    ThreadHandoff::acquire(thread);
    delete thread;
    thread = nullptr;
}

void showCaptionNotice(const SpeechLibraryState &state, const QString &text)
{
    if (state.notices)
        state.notices(QStringLiteral("【实时语音识别文字】: ") + text);
}

} // namespace

SpeechRecognizerWrapper::SpeechRecognizerWrapper(QObject *parent)
    : QObject(parent)
{
}

SpeechRecognizerWrapper::~SpeechRecognizerWrapper()
{
    Uninitialize();
}

bool SpeechRecognizerWrapper::isLoadingModel() const
{
    const auto state = std::atomic_load(&state_);
    return state && state->loadingModel;
}

bool SpeechRecognizerWrapper::isModelReady() const
{
    const auto state = std::atomic_load(&state_);
    return state && state->modelReady;
}

bool SpeechRecognizerWrapper::isCaptionsActive() const
{
    // Called by the mixing thread.
    const auto state = std::atomic_load(&state_);
    return state && state->captionsActive;
}

bool SpeechRecognizerWrapper::isPaused() const
{
    return state_ && state_->paused;
}

void SpeechRecognizerWrapper::setPaused(bool paused)
{
    if (state_)
        state_->paused = paused;
}

int SpeechRecognizerWrapper::queuedBlocks() const
{
    if (!state_)
        return 0;
    std::lock_guard<std::mutex> lock(state_->queueMutex);
    return static_cast<int>(state_->audioQueue.size());
}

bool SpeechRecognizerWrapper::loadLibrary(const QString &path)
{
    // The program's own folder, its "lib" subfolder first; nothing is looked
    // up through the environment's library path.
    const QString fileName = QFileInfo(path.isEmpty() ? defaultLibraryPath() : path).fileName();
    const QDir folder(AppPaths::applicationFolder());
    for (const QString &candidate : {folder.filePath(QStringLiteral("lib/") + fileName), folder.filePath(fileName)}) {
        if (!QFileInfo::exists(candidate))
            continue;
        void *handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (handle) {
            state_->library = handle;
            return true;
        }
        qDebug() << "dlopen:" << dlerror();
    }
    return false;
}

void SpeechRecognizerWrapper::unloadLibrary()
{
    // The state closes the library when its last user (wrapper or a
    // still-running thread) lets go of it.
    std::shared_ptr<SpeechLibraryState> none;
    std::atomic_store(&state_, none);
}

void *SpeechRecognizerWrapper::resolveSymbol(const char *name)
{
    if (!state_ || !state_->library)
        return nullptr;
    return dlsym(state_->library, name);
}

bool SpeechRecognizerWrapper::Initialize(const QString &path)
{
    if (initialized)
        return true;
    auto fresh = std::make_shared<SpeechLibraryState>();
    fresh->owner = this;
    fresh->notices = notices_;
    std::atomic_store(&state_, fresh);
    if (!loadLibrary(path)) {
        qDebug() << "Failed to load library:" << (path.isEmpty() ? defaultLibraryPath() : path);
        unloadLibrary();
        return false;
    }
    SpeechLibraryState &s = *state_;
    s.CreateSpeechRecognizer = reinterpret_cast<CreateFn>(resolveSymbol("CreateSpeechRecognizer"));
    s.CreateSpeechRecognizerUnlessStopped =
        reinterpret_cast<CreateUnlessStoppedFn>(resolveSymbol("CreateSpeechRecognizerUnlessStopped"));
    s.DestroySpeechRecognizer = reinterpret_cast<DestroyFn>(resolveSymbol("DestroySpeechRecognizer"));
    s.ProcessAudioData = reinterpret_cast<ProcessFn>(resolveSymbol("ProcessAudioData"));
    s.GetIntermediateResult = reinterpret_cast<IntermediateFn>(resolveSymbol("GetIntermediateResult"));
    s.ResetRecognizer = reinterpret_cast<ResetFn>(resolveSymbol("ResetRecognizer"));
    s.FreeString = reinterpret_cast<FreeStringFn>(resolveSymbol("FreeString"));
    if (!s.CreateSpeechRecognizer || !s.DestroySpeechRecognizer || !s.ProcessAudioData || !s.GetIntermediateResult
        || !s.ResetRecognizer || !s.FreeString) {
        qDebug() << "Failed to get all function addresses from library";
        unloadLibrary();
        return false;
    }

    s.loadingModel = true;
    s.modelReady = false;
    auto loadModel = [](SpeechLibraryState &state) {
        showCaptionNotice(state, QStringLiteral("语音识别模型加载中..."));
        if (const auto callback = state.callback.load()) {
            callback("[ASR] 语音识别模型加载中...", state.callbackData);
            showCaptionNotice(state, QStringLiteral("语音识别模型加载中..."));
        }
        state.emitToOwner([](SpeechRecognizerWrapper *owner) {
            emit owner->statusMessageChanged(QStringLiteral("语音识别模型加载中..."));
        });
        void *recognizer = state.CreateSpeechRecognizerUnlessStopped
                               ? state.CreateSpeechRecognizerUnlessStopped(loadAbandoned, &state)
                               : state.CreateSpeechRecognizer();
        {
            std::lock_guard<std::mutex> lock(state.recognizerMutex);
            if (state.abandoned) {
                if (recognizer)
                    state.DestroySpeechRecognizer(recognizer);
                recognizer = nullptr;
            }
            state.recognizer = recognizer;
        }
        if (recognizer) {
            state.modelReady = true;
            state.captionsActive = true;
            showCaptionNotice(state, QStringLiteral("语音识别模型成功加载，正在等待语音识别中..."));
        } else if (!state.abandoned) {
            showCaptionNotice(state, QStringLiteral("语音识别模型加载失败"));
        }
        state.loadingModel = false;
    };
    loadingThread_ = new SpeechThread(state_, loadModel);
    connect(loadingThread_, &QThread::finished, this, &SpeechRecognizerWrapper::onModelLoadingFinished);
    loadingThread_->start(QThread::InheritPriority);
    initialized = true;
    return true;
}

bool SpeechRecognizerWrapper::StartProcessingThread(TextCallback callback, void *userData)
{
    if (!initialized || !state_)
        return false;
    // Only a running processing thread refuses a second one: a model that
    // loaded before this call must still get its thread.
    if (processingThread_)
        return false;
    state_->callback = callback;
    state_->callbackData = userData;
    state_->stopRequested = false;
    auto process = [](SpeechLibraryState &state) {
        while (!state.stopRequested) {
            std::vector<std::int16_t> block;
            {
                std::unique_lock<std::mutex> lock(state.queueMutex);
                if (state.audioQueue.empty())
                    state.queueWake.wait_for(lock, std::chrono::milliseconds(10));
                if (!state.audioQueue.empty()) {
                    block = std::move(state.audioQueue.front());
                    state.audioQueue.pop_front();
                }
            }
            if (block.empty())
                continue;
            // The recogniser is destroyed only once this thread has ended, or
            // by the loading thread before it is published.
            void *recognizer = nullptr;
            {
                std::lock_guard<std::mutex> lock(state.recognizerMutex);
                recognizer = state.recognizer;
            }
            if (!recognizer)
                continue;
            const char *text = state.ProcessAudioData(recognizer, block.data(), static_cast<int>(block.size()), 16000);
            if (!text)
                continue;
            // The library owns the text only until its next call: copy first.
            const std::string copy(text);
            if (const auto callback = state.callback.load())
                callback(copy.c_str(), state.callbackData);
            const QString sentence = QString::fromUtf8(copy.c_str());
            state.emitToOwner([&sentence](SpeechRecognizerWrapper *owner) {
                emit owner->recognitionResultReady(sentence);
            });
            state.ResetRecognizer(recognizer);
        }
        state.stopRequested = false;
    };
    processingThread_ = new SpeechThread(state_, process);
    connect(processingThread_, &QThread::finished, this, &SpeechRecognizerWrapper::onProcessingThreadFinished);
    processingThread_->start(QThread::InheritPriority);
    return true;
}

void SpeechRecognizerWrapper::StopProcessingThread()
{
    if (!state_)
        return;
    state_->captionsActive = false;
    {
        // Under the queue's lock: the thread is either before its check of
        // the flag or waiting, and then woken.
        std::lock_guard<std::mutex> lock(state_->queueMutex);
        state_->stopRequested = true;
    }
    state_->queueWake.notify_all();
    // It ends within the block in hand.
    joinThread(processingThread_);
}

void SpeechRecognizerWrapper::AddAudioToQueue(const std::int16_t *samples, int count)
{
    // Called by the mixing thread.
    std::shared_ptr<SpeechLibraryState> state = std::atomic_load(&state_);
    if (!state || !state->captionsActive || !samples || count <= 0 || state->paused)
        return;
    {
        std::lock_guard<std::mutex> lock(state->queueMutex);
        // A recogniser that falls behind loses the oldest audio, not memory.
        while (state->audioQueue.size() >= static_cast<std::size_t>(kMaxQueuedBlocks))
            state->audioQueue.pop_front();
        state->audioQueue.emplace_back(samples, samples + count);
    }
    state->queueWake.notify_one();
}

void SpeechRecognizerWrapper::Uninitialize()
{
    const auto state = std::atomic_load(&state_);
    if (!state) {
        initialized = false;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state->ownerMutex);
        state->owner = nullptr;
    }
    // The load gives up at its next check (a library without the stoppable
    // load is waited for), and the processing thread at its next block.
    state->abandoned = true;
    StopProcessingThread();
    joinThread(loadingThread_);
    {
        std::lock_guard<std::mutex> lock(state->recognizerMutex);
        if (state->recognizer)
            state->DestroySpeechRecognizer(state->recognizer);
        state->recognizer = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(state->queueMutex);
        state->audioQueue.clear();
    }
    state->captionsActive = false;
    state->modelReady = false;
    unloadLibrary();
    initialized = false;
}

void SpeechRecognizerWrapper::onModelLoadingFinished()
{
}

void SpeechRecognizerWrapper::onProcessingThreadFinished()
{
    qDebug() << "Audio processing thread finished";
}
