// The caption client against a stand-in speech library built with the tests.
#include "SpeechRecognizerWrapper.h"
#include "apppaths.h"
#include "waitfor.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace {

// The two folders keep the library at different depths, so the relative path given to
// withLoadedFake has to match the folder.
const QString kFullFolder = QStringLiteral(FAKE_TARVELIN_FULL_DIR);       // has lib/libtarvelin.so
const QString kNoResetFolder = QStringLiteral(FAKE_TARVELIN_NORESET_DIR); // libtarvelin.so without ResetRecognizer

// Looks at the library only if it is loaded; the extra reference is dropped at once.
template <typename Fn>
bool withLoadedFake(const QString &folder, const char *lib, Fn fn)
{
    const QByteArray path = (folder + QLatin1Char('/') + QLatin1String(lib)).toLocal8Bit();
    // RTLD_NOLOAD gives a handle only for a library that is already resident, but that handle
    // still counts as a reference. Without the dlclose below, the probe itself would keep the
    // library loaded and spoil the later unload checks.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    fn(handle);
    dlclose(handle);
    return true;
}

bool fullFakeLoaded()
{
    return withLoadedFake(kFullFolder, "lib/libtarvelin.so", [](void *) {});
}

int fakeCounter(const char *name)
{
    // -1 stands for both an unloaded library and a missing symbol, so a waitFor on a counter
    // simply stays false until the fake is there.
    int value = -1;
    withLoadedFake(kFullFolder, "lib/libtarvelin.so", [&](void *handle) {
        if (auto fn = reinterpret_cast<int (*)()>(dlsym(handle, name)))
            value = fn();
    });
    return value;
}

void releaseFakeCreate()
{
    // Lets a create call held by the "block" mode go on; it does nothing if the fake is not
    // loaded.
    withLoadedFake(kFullFolder, "lib/libtarvelin.so", [](void *handle) {
        if (auto fn = reinterpret_cast<void (*)()>(dlsym(handle, "FakeTarvelin_ReleaseCreate")))
            fn();
    });
}

std::vector<std::int16_t> frame(std::int16_t value = 100)
{
    // Tests pass the data of a temporary frame, which dies at the end of the statement, so
    // AddAudioToQueue must not keep the pointer.
    return std::vector<std::int16_t>(960, value);
}

// The notices the caption client hands its owner (from its loading thread).
class NoticeLog
{
public:
    void add(const QString &line)
    {
        // Lines arrive on the loading thread while the test thread polls joined(), so both take
        // the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_ << line;
    }
    QString joined() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.join(QLatin1Char('\n'));
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

class CaptionClient : public ::testing::Test
{
protected:
    CaptionClient()
    {
        wrapper.setNoticeSink([this](const QString &line) { notices.add(line); });
    }
    void useFolder(const QString &folder) { AppPaths::setApplicationFolder(folder); }
    void startWith(const char *createMode)
    {
        // The environment belongs to the whole process: the mode is set before the library loads,
        // and cleared otherwise so that one left by an earlier test does not leak in.
        if (createMode)
            qputenv("FAKE_TARVELIN_CREATE", createMode);
        else
            qunsetenv("FAKE_TARVELIN_CREATE");
        useFolder(kFullFolder);
        // A failed ASSERT_TRUE leaves only startWith, not the calling test, and it compiles only
        // in a function returning void.
        ASSERT_TRUE(wrapper.Initialize(QStringLiteral("./libtarvelin.so")));
    }
    // Declared before wrapper and so destroyed after it: a notice sent while the wrapper shuts
    // down still finds a live log.
    NoticeLog notices;
    SpeechRecognizerWrapper wrapper;
};

TEST_F(CaptionClient, AbsentLibraryLeavesCaptionsOffWithoutThreads)
{
    QTemporaryDir empty;
    useFolder(empty.path());
    EXPECT_FALSE(wrapper.Initialize());
    EXPECT_FALSE(wrapper.isInitialized());
    EXPECT_FALSE(wrapper.isLoadingModel());
    EXPECT_FALSE(wrapper.StartProcessingThread());
    // A missing library is no error for the user, so no notice is expected.
    EXPECT_TRUE(notices.joined().isEmpty());
}

TEST_F(CaptionClient, MissingFunctionClosesTheLibrary)
{
    useFolder(kNoResetFolder);
    EXPECT_FALSE(wrapper.Initialize());
    EXPECT_FALSE(wrapper.isInitialized());
    // The probe finds nothing only if the wrapper gave back its own handle after the failed symbol
    // lookup.
    EXPECT_FALSE(withLoadedFake(kNoResetFolder, "libtarvelin.so", [](void *) {}));
}

TEST_F(CaptionClient, SentenceIsEmittedOnceAsUtf8ThenTheRecogniserIsReset)
{
    QStringList sentences;
    // The queued connection runs the lambda on the wrapper's thread, here the test's own, so
    // sentences needs no lock but waitFor has to let Qt deliver events.
    QObject::connect(&wrapper, &SpeechRecognizerWrapper::recognitionResultReady, &wrapper,
                     [&sentences](const QString &text) { sentences << text; }, Qt::QueuedConnection);
    startWith(nullptr);
    // The processing thread may be started while the model is still loading; audio has to wait
    // until captions are active, or it is not queued.
    ASSERT_TRUE(wrapper.StartProcessingThread());
    ASSERT_TRUE(waitFor([&] { return wrapper.isCaptionsActive(); }));
    EXPECT_FALSE(wrapper.StartProcessingThread()); // one processing thread only

    for (int i = 0; i < 10; ++i)
        wrapper.AddAudioToQueue(frame().data(), 960);
    ASSERT_TRUE(waitFor([&] { return !sentences.isEmpty(); }));
    // Comparing the whole list also catches a sentence emitted twice.
    EXPECT_EQ(sentences, QStringList{QStringLiteral("你好，世界")});
    // The processing thread resets the recogniser after handing the sentence over.
    EXPECT_TRUE(waitFor([] { return fakeCounter("FakeTarvelin_ResetCalls") >= 1; }));
    EXPECT_EQ(fakeCounter("FakeTarvelin_ResetCalls"), 1);
    // The notice comes from the loading thread and may trail isCaptionsActive, so it is waited for
    // rather than checked at once.
    EXPECT_TRUE(waitFor([&] { return notices.joined().contains(QStringLiteral("语音识别模型成功加载")); }));
}

TEST_F(CaptionClient, AudioBeforeTheModelIsReadyIsNotQueued)
{
    startWith("block");
    // Once create has been entered and is held there, the model is certainly not ready, so the
    // next check does not depend on timing.
    ASSERT_TRUE(waitFor([] { return fakeCounter("FakeTarvelin_CreateCalls") == 1; }));
    wrapper.AddAudioToQueue(frame().data(), 960);
    EXPECT_EQ(wrapper.queuedBlocks(), 0);
    releaseFakeCreate();
    ASSERT_TRUE(waitFor([&] { return wrapper.isCaptionsActive(); }));
    wrapper.AddAudioToQueue(frame().data(), 960);
    // No processing thread was started, so nothing drains the queue and the count is exact.
    EXPECT_EQ(wrapper.queuedBlocks(), 1);
}

TEST_F(CaptionClient, PausedFramesAreDroppedAndResumeAfterwards)
{
    startWith(nullptr);
    ASSERT_TRUE(waitFor([&] { return wrapper.isCaptionsActive(); }));
    wrapper.setPaused(true);
    wrapper.AddAudioToQueue(frame().data(), 960);
    EXPECT_EQ(wrapper.queuedBlocks(), 0);
    wrapper.setPaused(false);
    wrapper.AddAudioToQueue(frame().data(), 960);
    EXPECT_EQ(wrapper.queuedBlocks(), 1);
}

TEST_F(CaptionClient, QueueKeepsAboutThirtySecondsAndDropsTheOldest)
{
    startWith(nullptr);
    ASSERT_TRUE(waitFor([&] { return wrapper.isCaptionsActive(); }));
    // With no thread taking blocks out, 100 frames past the limit must each push out an older one
    // for the count to stay at the limit.
    for (int i = 0; i < SpeechRecognizerWrapper::kMaxQueuedBlocks + 100; ++i)
        wrapper.AddAudioToQueue(frame().data(), 960);
    EXPECT_EQ(wrapper.queuedBlocks(), SpeechRecognizerWrapper::kMaxQueuedBlocks);
}

TEST_F(CaptionClient, ModelThatFailsToLoadLeavesCaptionsOff)
{
    startWith("fail");
    // Loading has to be over first; before that, inactive captions would prove nothing about the
    // failure.
    ASSERT_TRUE(waitFor([&] { return !wrapper.isLoadingModel(); }));
    EXPECT_FALSE(wrapper.isCaptionsActive());
    wrapper.AddAudioToQueue(frame().data(), 960);
    EXPECT_EQ(wrapper.queuedBlocks(), 0);
    EXPECT_TRUE(waitFor([&] { return notices.joined().contains(QStringLiteral("语音识别模型加载失败")); }));
}

TEST(CaptionShutdown, StopDuringASlowModelLoadReturnsPromptlyAndJoinsItsThreads)
{
    qputenv("FAKE_TARVELIN_CREATE", "block");
    AppPaths::setApplicationFolder(kFullFolder);
    // Made with new instead of the fixture, because the test has to time the destructor and look
    // at the library afterwards.
    auto *wrapper = new SpeechRecognizerWrapper;
    ASSERT_TRUE(wrapper->Initialize());
    ASSERT_TRUE(wrapper->StartProcessingThread());
    // Waiting for the create call makes sure the delete below meets a load in progress, not one
    // that has yet to begin.
    ASSERT_TRUE(waitFor([] { return fakeCounter("FakeTarvelin_CreateCalls") == 1; }));
    ASSERT_TRUE(wrapper->isLoadingModel());

    QElapsedTimer timer;
    timer.start();
    delete wrapper; // the load is given up, not waited for
    EXPECT_LT(timer.elapsed(), 1000);
    // Both threads were joined: nothing holds the library any more.
    EXPECT_FALSE(fullFakeLoaded());
    // Left set, the mode would block model creation in later tests of the same process.
    qunsetenv("FAKE_TARVELIN_CREATE");
}

} // namespace
