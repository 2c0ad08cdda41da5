// A stand-in speech library with the functions of libtarvelin, for the
// caption client's tests. How it behaves is chosen by the test:
//   FAKE_TARVELIN_CREATE=fail   CreateSpeechRecognizer returns null
//   FAKE_TARVELIN_CREATE=block  it waits until FakeTarvelin_ReleaseCreate
//                               (the stoppable load also until it is stopped)
// The noreset build lacks ResetRecognizer and the stoppable load.
// It returns "你好，世界" (UTF-8) after every 10 frames of audio.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
struct Recognizer {
    int samplesSinceReset = 0;
};
std::mutex gateMutex;
std::condition_variable gate;
bool released = false;
std::atomic<int> createCalls{0};
std::atomic<int> stoppedLoads{0};
std::atomic<int> destroyCalls{0};
std::atomic<int> resetCalls{0};
std::atomic<long> processedSamples{0};
char text[64];
} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void *create(int (*stopRequested)(void *), void *userData)
{
    ++createCalls;
    const char *mode = std::getenv("FAKE_TARVELIN_CREATE");
    if (mode && std::strcmp(mode, "fail") == 0)
        return nullptr;
    if (mode && std::strcmp(mode, "block") == 0) {
        std::unique_lock<std::mutex> lock(gateMutex);
        while (!released) {
            if (stopRequested && stopRequested(userData)) {
                ++stoppedLoads;
                return nullptr;
            }
            gate.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    return new Recognizer;
}
} // namespace

FAKE_EXPORT void *CreateSpeechRecognizer()
{
    return create(nullptr, nullptr);
}

#ifndef FAKE_OMIT_RESET
FAKE_EXPORT void *CreateSpeechRecognizerUnlessStopped(int (*stopRequested)(void *), void *userData)
{
    return create(stopRequested, userData);
}
#endif

FAKE_EXPORT void DestroySpeechRecognizer(void *handle)
{
    ++destroyCalls;
    delete static_cast<Recognizer *>(handle);
}

FAKE_EXPORT const char *ProcessAudioData(void *handle, const std::int16_t *samples, int count, int sampleRate)
{
    if (!handle || !samples || count <= 0 || sampleRate != 16000)
        return nullptr;
    processedSamples += count;
    auto *r = static_cast<Recognizer *>(handle);
    r->samplesSinceReset += count;
    if (r->samplesSinceReset < 9600)
        return nullptr;
    std::strcpy(text, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C");
    return text;
}

FAKE_EXPORT const char *GetIntermediateResult(void *)
{
    return nullptr;
}

#ifndef FAKE_OMIT_RESET
FAKE_EXPORT void ResetRecognizer(void *handle)
{
    ++resetCalls;
    if (handle)
        static_cast<Recognizer *>(handle)->samplesSinceReset = 0;
}
#endif

FAKE_EXPORT void FreeString(const char *)
{
}

// Test controls.
FAKE_EXPORT void FakeTarvelin_ReleaseCreate()
{
    std::lock_guard<std::mutex> lock(gateMutex);
    released = true;
    gate.notify_all();
}
FAKE_EXPORT int FakeTarvelin_CreateCalls() { return createCalls; }
FAKE_EXPORT int FakeTarvelin_StoppedLoads() { return stoppedLoads; }
FAKE_EXPORT int FakeTarvelin_DestroyCalls() { return destroyCalls; }
FAKE_EXPORT int FakeTarvelin_ResetCalls() { return resetCalls; }
FAKE_EXPORT long FakeTarvelin_ProcessedSamples() { return processedSamples; }
