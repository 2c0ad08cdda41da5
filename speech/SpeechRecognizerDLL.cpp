/*
 * Passes SpeechRecognizer objects to C callers as opaque handles: the create functions hand out a
 * new object, the other calls cast the handle back and forward to it, and the destroy function
 * ends it. Exceptions stop here and become a null result or are dropped.
 */
#include "SpeechRecognizerDLL.h"

#include "SpeechRecognizer.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

namespace {

// The one buffer behind every returned text, shared by all handles.
std::string g_last_result;

SpeechRecognizer *recognizerOf(void *handle)
{
    // The cast checks nothing: handle must come from one of the create functions and must not have
    // been destroyed yet.
    return static_cast<SpeechRecognizer *>(handle);
}

} // namespace

// No exception may leave these functions: the caller is C.

void *CreateSpeechRecognizer()
{
    return CreateSpeechRecognizerUnlessStopped(nullptr, nullptr);
}

void *CreateSpeechRecognizerUnlessStopped(int (*stopRequested)(void *), void *userData)
{
    SpeechRecognizer::StopCheck stop;
    // An empty StopCheck is never asked, so with a null callback the load runs to its end. The
    // callback and userData are needed only until this call returns.
    if (stopRequested)
        stop = [stopRequested, userData] { return stopRequested(userData) != 0; };
    try {
        return new SpeechRecognizer(tarvelin::kInstalledModelFolder, stop);
    } catch (const SpeechRecognizer::LoadStopped &) {
        // Given up on request: nothing to report.
    } catch (const std::exception &error) {
        std::cerr << "Failed to create speech recognizer: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Failed to create speech recognizer: unknown error" << std::endl;
    }
    return nullptr;
}

void DestroySpeechRecognizer(void *handle)
{
    try {
        // Deleting a null pointer does nothing, so a null handle needs no test.
        delete recognizerOf(handle);
    } catch (...) {
    }
}

const char *ProcessAudioData(void *handle, const short *samples, int count, int sampleRate)
{
    // A rate of zero or less cannot be resampled.
    if (!handle || !samples || count <= 0 || sampleRate <= 0)
        return nullptr;
    try {
        // The buffer is written only when an utterance finishes, so a text returned earlier
        // survives calls that return null.
        if (recognizerOf(handle)->ProcessAudio(samples, count, sampleRate, g_last_result))
            return g_last_result.c_str();
    } catch (...) {
    }
    return nullptr;
}

const char *GetIntermediateResult(void *handle)
{
    if (!handle)
        return nullptr;
    try {
        if (recognizerOf(handle)->GetIntermediateResult(g_last_result))
            return g_last_result.c_str();
    } catch (...) {
    }
    return nullptr;
}

void ResetRecognizer(void *handle)
{
    if (!handle)
        return;
    try {
        recognizerOf(handle)->Reset();
    } catch (...) {
    }
}

void FreeString(const char *)
{
}
