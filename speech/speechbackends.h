#pragma once

// The three engines the recogniser drives: a voice-activity detector, an
// offline decoder and a resampler. The library builds them over sherpa-onnx
// (sherpabackends.cpp); tests put scripted ones in their place.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin {

class VoiceDetector
{
public:
    virtual ~VoiceDetector() = default;
    virtual void AcceptWaveform(const float *samples, int32_t count) = 0;
    // True while the detector hears speech.
    virtual bool IsSpeechDetected() const = 0;
    // True when no finished speech segment is queued.
    virtual bool IsEmpty() const = 0;
    // The samples of the oldest finished segment; the queue must not be empty.
    virtual std::vector<float> Front() const = 0;
    virtual void Pop() = 0;
};

class SpeechDecoder
{
public:
    virtual ~SpeechDecoder() = default;
    // Decodes one whole piece of audio in a fresh stream; the text may be empty.
    virtual std::string Decode(const float *samples, int32_t count, int32_t sampleRate) = 0;
};

class Resampler
{
public:
    virtual ~Resampler() = default;
    // Resamples one block; the filter state carries into the next block.
    virtual std::vector<float> Resample(const float *samples, int32_t count) = 0;
};

using ResamplerFactory = std::function<std::unique_ptr<Resampler>(
    int32_t inputRate, int32_t outputRate, float cutoffHz, int32_t filterZeros)>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct SpeechBackends
{
    std::unique_ptr<VoiceDetector> detector;
    std::unique_ptr<SpeechDecoder> decoder;
    ResamplerFactory makeResampler;
    SteadyClock now = [] { return std::chrono::steady_clock::now(); };
};

// The installed model folder and the file names inside it.
inline constexpr const char *kInstalledModelFolder = "/opt/apps/zembrica/files/ASRModel/";
inline constexpr const char *kVadModelFile = "vad.md";
inline constexpr const char *kRecognizerModelFile = "model.md";
inline constexpr const char *kTokensFile = "tokens.txt";

// sherpa-onnx engines over the models in modelFolder (a path ending in '/').
// They refuse files that are missing or plainly not models before the runtime
// reads them, print the diagnostics and throw std::runtime_error.
std::unique_ptr<VoiceDetector> CreateVad(const std::string &modelFolder);
std::unique_ptr<SpeechDecoder> CreateRecognizer(const std::string &modelFolder);
std::unique_ptr<Resampler> CreateLinearResampler(int32_t inputRate, int32_t outputRate,
                                                 float cutoffHz, int32_t filterZeros);

} // namespace tarvelin
