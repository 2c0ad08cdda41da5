#include "SpeechRecognizer.h"

#include <algorithm>
#include <fstream>
#include <vector>

using namespace tarvelin;

namespace {

void stopIfAsked(const SpeechRecognizer::StopCheck &stopRequested)
{
    if (stopRequested && stopRequested())
        throw SpeechRecognizer::LoadStopped();
}

// Reads the file through once, a megabyte at a time, asking between reads:
// the runtime's own read of it then comes from memory, and most of a load
// from a slow disk can be given up.
void readThrough(const std::string &path, const SpeechRecognizer::StopCheck &stopRequested)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0)
        stopIfAsked(stopRequested);
}

SpeechBackends sherpaBackends(const std::string &modelFolder, const SpeechRecognizer::StopCheck &stopRequested)
{
    SpeechBackends backends;
    stopIfAsked(stopRequested);
    backends.detector = CreateVad(modelFolder);
    readThrough(modelFolder + kRecognizerModelFile, stopRequested);
    stopIfAsked(stopRequested);
    backends.decoder = CreateRecognizer(modelFolder);
    stopIfAsked(stopRequested);
    backends.makeResampler = CreateLinearResampler;
    return backends;
}

} // namespace

SpeechRecognizer::SpeechRecognizer() : SpeechRecognizer(std::string(kInstalledModelFolder)) {}

SpeechRecognizer::SpeechRecognizer(const std::string &modelFolder, const StopCheck &stopRequested)
    : SpeechRecognizer(sherpaBackends(modelFolder, stopRequested))
{
}

SpeechRecognizer::SpeechRecognizer(SpeechBackends backends)
    : m_detector(std::move(backends.detector)),
      m_recognizer(std::move(backends.decoder)),
      m_makeResampler(std::move(backends.makeResampler)),
      m_now(std::move(backends.now))
{
}

SpeechRecognizer::~SpeechRecognizer() = default;

std::vector<float> SpeechRecognizer::ConvertInt16ToFloat(const short *samples, int count)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<float>(samples[i]) / 32768.0f;
    return out;
}

std::vector<float> SpeechRecognizer::ResampleTo16kHz(const std::vector<float> &samples, int sampleRate)
{
    if (sampleRate == kDecoderRate)
        return samples;
    // A resampler is built for one input rate: a new rate needs a new one,
    // while the same rate keeps the filter state across blocks.
    if (!m_resampler || m_resamplerRate != sampleRate) {
        m_resampler.reset();
        const float smallerRate = std::min(static_cast<float>(sampleRate), static_cast<float>(kDecoderRate));
        const float cutoff = static_cast<float>(0.495 * smallerRate);
        m_resampler = m_makeResampler(sampleRate, kDecoderRate, cutoff, 6);
        m_resamplerRate = sampleRate;
    }
    return m_resampler->Resample(samples.data(), static_cast<int32_t>(samples.size()));
}

bool SpeechRecognizer::ProcessAudio(const short *samples, int count, int sampleRate, std::string &finalText)
{
    std::lock_guard<std::mutex> guard(m_lock);

    std::vector<float> block = ConvertInt16ToFloat(samples, count);
    if (sampleRate != kDecoderRate)
        block = ResampleTo16kHz(block, sampleRate);
    m_samples.insert(m_samples.end(), block.begin(), block.end());

    // Feed whole windows straight from the buffer; a window that would end
    // exactly at the buffer's end waits for the next block.
    while (static_cast<std::size_t>(m_fedOffset + m_windowSize) < m_samples.size()) {
        m_detector->AcceptWaveform(m_samples.data() + m_fedOffset, m_windowSize);
        if (!m_speechStarted && m_detector->IsSpeechDetected()) {
            m_speechStarted = true;
            m_lastDecodeTime = m_now();
        }
        m_fedOffset += m_windowSize;
    }

    // While silent keep only the pre-roll, so the decode also hears the audio
    // just before the speech.
    if (!m_speechStarted && m_samples.size() > kPreRollSamples) {
        const std::size_t removed = m_samples.size() - kPreRollSamples;
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(removed));
        m_fedOffset -= static_cast<int32_t>(removed);
    }

    // Intermediate text at most every 200 ms of wall-clock time.
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - m_lastDecodeTime).count();
    const float elapsedSeconds = static_cast<float>(elapsedMs) / 1000.0f;
    if (m_speechStarted && static_cast<double>(elapsedSeconds) > 0.2) {
        m_text = m_recognizer->Decode(m_samples.data(), static_cast<int32_t>(m_samples.size()), kDecoderRate);
        m_lastDecodeTime = m_now();
    }

    if (m_detector->IsEmpty())
        return false;

    // One finished segment per call; later ones stay queued.
    const std::vector<float> segment = m_detector->Front();
    m_detector->Pop();
    m_text = m_recognizer->Decode(segment.data(), static_cast<int32_t>(segment.size()), kDecoderRate);
    m_samples.clear();
    m_fedOffset = 0;
    m_speechStarted = false;
    finalText = m_text;
    return true;
}

bool SpeechRecognizer::GetIntermediateResult(std::string &text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_text.empty())
        return false;
    text = m_text;
    return true;
}

void SpeechRecognizer::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.clear();
    m_fedOffset = 0;
    m_speechStarted = false;
    m_text.clear();
    while (!m_detector->IsEmpty())
        m_detector->Pop();
}
