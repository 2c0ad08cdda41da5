/*
 * Stands in for the recogniser's voice detector, decoder, resamplers and clock, all of them
 * working on one EngineScript. A test sets the speech flag, finished segments, texts and time
 * before it feeds audio, and afterwards reads what was fed, decoded and resampled.
 * scriptedBackends gives the same script to every engine by reference, so the script must outlive
 * the recogniser built on it.
 */
#pragma once

// Scripted engines for the recogniser: the test decides when speech is heard
// and which segments are finished, and sees everything the recogniser hands
// to the engines.

#include "speechbackends.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

struct EngineScript
{
    // Voice detector
    bool speech = false;
    std::deque<std::vector<float>> finishedSegments;
    std::vector<float> fedSamples;
    // One entry per AcceptWaveform call; adding up the sizes gives the offset in fedSamples at
    // which each window starts.
    std::vector<int> fedWindowSizes;
    // Decoder: the text for the next decodes (one each); "decoded N" for N samples when empty
    std::deque<std::string> texts;
    std::vector<std::vector<float>> decoded;
    // Resampler
    struct Creation
    {
        int inputRate;
        int outputRate;
        float cutoff;
        int zeros;
    };
    std::vector<Creation> resamplerCreations;
    // Runs parallel to resamplerCreations: entry N counts the blocks given to the resampler made
    // by creation N.
    std::vector<int> blocksPerResampler;
    // Clock
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

class ScriptedDetector : public tarvelin::VoiceDetector
{
public:
    explicit ScriptedDetector(EngineScript &script) : m_script(script) {}
    void AcceptWaveform(const float *samples, int32_t count) override
    {
        m_script.fedSamples.insert(m_script.fedSamples.end(), samples, samples + count);
        m_script.fedWindowSizes.push_back(count);
    }
    bool IsSpeechDetected() const override { return m_script.speech; }
    bool IsEmpty() const override { return m_script.finishedSegments.empty(); }
    std::vector<float> Front() const override { return m_script.finishedSegments.front(); }
    // Popping an empty deque is undefined, so IsEmpty has to be asked before Front or Pop.
    void Pop() override { m_script.finishedSegments.pop_front(); }

private:
    EngineScript &m_script;
};

class ScriptedDecoder : public tarvelin::SpeechDecoder
{
public:
    explicit ScriptedDecoder(EngineScript &script) : m_script(script) {}
    std::string Decode(const float *samples, int32_t count, int32_t sampleRate) override
    {
        // The samples are copied, so a test can still look at them after the caller has reused or
        // trimmed its buffer.
        m_script.decoded.emplace_back(samples, samples + count);
        if (!m_script.texts.empty()) {
            std::string text = m_script.texts.front();
            m_script.texts.pop_front();
            return text;
        }
        // The sample count in the text tells segments apart without scripted texts: 4000 samples
        // give "decoded 4000".
        return "decoded " + std::to_string(count);
    }

private:
    EngineScript &m_script;
};

// Passes the samples through unchanged and counts the blocks it was given.
class CountingResampler : public tarvelin::Resampler
{
public:
    CountingResampler(EngineScript &script, std::size_t index) : m_script(script), m_index(index) {}
    std::vector<float> Resample(const float *samples, int32_t count) override
    {
        ++m_script.blocksPerResampler[m_index];
        return std::vector<float>(samples, samples + count);
    }

private:
    EngineScript &m_script;
    std::size_t m_index;
};

inline tarvelin::ResamplerFactory countingResamplers(EngineScript &script)
{
    return [&script](int32_t in, int32_t out, float cutoff, int32_t zeros) -> std::unique_ptr<tarvelin::Resampler> {
        script.resamplerCreations.push_back({in, out, cutoff, zeros});
        // The counter is added before the resampler is made, so size() - 1 is its own index: 0 for
        // the first, 1 for the second.
        script.blocksPerResampler.push_back(0);
        return std::make_unique<CountingResampler>(script, script.blocksPerResampler.size() - 1);
    };
}

inline tarvelin::SpeechBackends scriptedBackends(EngineScript &script)
{
    tarvelin::SpeechBackends backends;
    backends.detector = std::make_unique<ScriptedDetector>(script);
    backends.decoder = std::make_unique<ScriptedDecoder>(script);
    backends.makeResampler = countingResamplers(script);
    // The time is read from the script at each call, so adding to script.now moves the
    // recogniser's clock at once.
    backends.now = [&script] { return script.now; };
    return backends;
}
