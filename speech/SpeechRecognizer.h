#pragma once

#include "speechbackends.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Turns a stream of short 16-bit PCM blocks into finished utterances: the
// voice-activity detector finds where speech starts and cuts finished
// segments; while speech goes on, everything collected so far is decoded again
// every 200 ms for an intermediate text; a finished segment is decoded once
// more for the utterance's final text.
class SpeechRecognizer
{
public:
    // Asked between the steps of a load; true gives the load up.
    using StopCheck = std::function<bool()>;
    // Thrown when a load was given up.
    struct LoadStopped : std::runtime_error {
        LoadStopped() : std::runtime_error("model loading stopped") {}
    };

    // Loads the installed models; throws std::runtime_error when one cannot be loaded.
    SpeechRecognizer();
    // Loads the models of another folder (a path ending in '/'), giving up
    // with LoadStopped once stopRequested says so.
    explicit SpeechRecognizer(const std::string &modelFolder, const StopCheck &stopRequested = {});
    // Runs on the given engines.
    explicit SpeechRecognizer(tarvelin::SpeechBackends backends);
    ~SpeechRecognizer();

    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    // Feeds one block. When an utterance finishes in this call, copies its
    // text into finalText (under the lock) and returns true.
    bool ProcessAudio(const short *samples, int count, int sampleRate, std::string &finalText);
    // Copies the latest decoded text into text; false when there is none.
    bool GetIntermediateResult(std::string &text);
    // Drops the collected audio, the text and the finished segments.
    void Reset();

    static std::vector<float> ConvertInt16ToFloat(const short *samples, int count);

private:
    std::vector<float> ResampleTo16kHz(const std::vector<float> &samples, int sampleRate);

    static constexpr int32_t kDecoderRate = 16000;
    // Audio kept in front of the speech while nobody speaks (200 ms).
    static constexpr std::size_t kPreRollSamples = 3200;

    // Destroyed in reverse order: the resampler first, the detector last.
    std::unique_ptr<tarvelin::VoiceDetector> m_detector;
    std::unique_ptr<tarvelin::SpeechDecoder> m_recognizer;
    std::vector<float> m_samples;
    const int32_t m_windowSize = 320;
    int32_t m_fedOffset = 0;
    bool m_speechStarted = false;
    std::chrono::steady_clock::time_point m_lastDecodeTime{};
    std::string m_text;
    std::mutex m_lock;
    tarvelin::ResamplerFactory m_makeResampler;
    tarvelin::SteadyClock m_now;
    int m_resamplerRate = 0;
    std::unique_ptr<tarvelin::Resampler> m_resampler;
};
