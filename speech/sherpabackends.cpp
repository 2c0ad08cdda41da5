// The recogniser's engines over sherpa-onnx's C interface.

#include "modelfiles.h"
#include "sherpaonnxc.h"
#include "speechbackends.h"

#include <iostream>
#include <stdexcept>

namespace tarvelin {

namespace {

// Owns the runtime's detector handle, which CreateVad has already found to be non-null, and
// releases it when the object goes.
class SherpaVoiceDetector : public VoiceDetector
{
public:
    explicit SherpaVoiceDetector(const SherpaOnnxVoiceActivityDetector *vad) : m_vad(vad) {}
    ~SherpaVoiceDetector() override { SherpaOnnxDestroyVoiceActivityDetector(m_vad); }

    void AcceptWaveform(const float *samples, int32_t count) override
    {
        SherpaOnnxVoiceActivityDetectorAcceptWaveform(m_vad, samples, count);
    }
    bool IsSpeechDetected() const override { return SherpaOnnxVoiceActivityDetectorDetected(m_vad) != 0; }
    bool IsEmpty() const override { return SherpaOnnxVoiceActivityDetectorEmpty(m_vad) != 0; }
    // Copies the samples out so that the runtime's segment can be released before returning. The
    // segment stays at the head of the queue until Pop, so callers need both calls; a null or
    // empty segment gives an empty vector.
    std::vector<float> Front() const override
    {
        const SherpaOnnxSpeechSegment *segment = SherpaOnnxVoiceActivityDetectorFront(m_vad);
        std::vector<float> samples;
        if (segment) {
            if (segment->samples && segment->n > 0)
                samples.assign(segment->samples, segment->samples + segment->n);
            SherpaOnnxDestroySpeechSegment(segment);
        }
        return samples;
    }
    void Pop() override { SherpaOnnxVoiceActivityDetectorPop(m_vad); }

private:
    const SherpaOnnxVoiceActivityDetector *m_vad;
};

class SherpaSpeechDecoder : public SpeechDecoder
{
public:
    explicit SherpaSpeechDecoder(const SherpaOnnxOfflineRecognizer *recognizer) : m_recognizer(recognizer) {}
    ~SherpaSpeechDecoder() override { SherpaOnnxDestroyOfflineRecognizer(m_recognizer); }

    // Each call uses a fresh stream, so nothing carries over between decodes and the caller must
    // pass the whole audio every time. That is what lets SpeechRecognizer decode its growing
    // buffer again and again. An empty string means no text or no stream.
    std::string Decode(const float *samples, int32_t count, int32_t sampleRate) override
    {
        const SherpaOnnxOfflineStream *stream = SherpaOnnxCreateOfflineStream(m_recognizer);
        if (!stream)
            return std::string();
        SherpaOnnxAcceptWaveformOffline(stream, sampleRate, samples, count);
        SherpaOnnxDecodeOfflineStream(m_recognizer, stream);
        std::string text;
        // The text belongs to the result record, so it is copied before the record is destroyed.
        if (const SherpaOnnxOfflineRecognizerResult *result = SherpaOnnxGetOfflineStreamResult(stream)) {
            if (result->text)
                text = result->text;
            SherpaOnnxDestroyOfflineRecognizerResult(result);
        }
        SherpaOnnxDestroyOfflineStream(stream);
        return text;
    }

private:
    const SherpaOnnxOfflineRecognizer *m_recognizer;
};

// Keeps the filter's state between calls: blocks must arrive in order and at the one input rate it
// was built for.
class SherpaResampler : public Resampler
{
public:
    explicit SherpaResampler(const SherpaOnnxLinearResampler *resampler) : m_resampler(resampler) {}
    ~SherpaResampler() override { SherpaOnnxDestroyLinearResampler(m_resampler); }

    std::vector<float> Resample(const float *samples, int32_t count) override
    {
        std::vector<float> out;
        // No flush: the filter's tail belongs to the next block.
        const SherpaOnnxResampleOut *result =
            SherpaOnnxLinearResamplerResample(m_resampler, samples, count, 0);
        if (result) {
            if (result->samples && result->n > 0)
                out.assign(result->samples, result->samples + result->n);
            SherpaOnnxLinearResamplerResampleFree(result);
        }
        return out;
    }

private:
    const SherpaOnnxLinearResampler *m_resampler;
};

// Never returns, so the code after a failed check can rely on the check. The exception ends the
// load, and the C interface turns it into a null handle.
[[noreturn]] void failVad()
{
    std::cerr << "Failed to create VAD. Please check your config" << std::endl;
    throw std::runtime_error("Failed to create VAD");
}

[[noreturn]] void failRecognizer()
{
    std::cerr << "Please check your config" << std::endl;
    throw std::runtime_error("Failed to create OfflineRecognizer");
}

} // namespace

std::unique_ptr<VoiceDetector> CreateVad(const std::string &modelFolder)
{
    const std::string model = modelFolder + kVadModelFile;
    // Must come before the create call below, which could end the process on a corrupt file
    // instead of returning null.
    if (!LooksLikeOnnxModel(model))
        failVad();

    SherpaOnnxVadModelConfig config{};
    // The record holds only the pointer, so the model string must live until the create call has
    // returned.
    config.silero_vad.model = model.c_str();
    config.silero_vad.threshold = 0.5f;
    // Durations are in seconds: at 16 kHz, 1600 samples of silence close a segment and speech
    // under 4000 samples is not reported.
    config.silero_vad.min_silence_duration = 0.1f;
    config.silero_vad.min_speech_duration = 0.25f;
    config.silero_vad.max_speech_duration = 12.0f;
    // In samples, 32 ms at 16 kHz. The 320-sample windows SpeechRecognizer feeds need not match:
    // the detector gathers input until it has a window of its own.
    config.silero_vad.window_size = 512;
    config.sample_rate = 16000;
    config.num_threads = 1;
    config.provider = "cpu";
    config.debug = 0;

    // The second argument is the length of the detector's audio buffer in seconds: 60 s is 960000
    // samples, five times the longest speech set above.
    const SherpaOnnxVoiceActivityDetector *vad = SherpaOnnxCreateVoiceActivityDetector(&config, 60.0f);
    if (!vad)
        failVad();
    return std::make_unique<SherpaVoiceDetector>(vad);
}

std::unique_ptr<SpeechDecoder> CreateRecognizer(const std::string &modelFolder)
{
    const std::string model = modelFolder + kRecognizerModelFile;
    const std::string tokens = modelFolder + kTokensFile;

    std::cout << "Loading model" << std::endl;
    // Both files are checked before the runtime sees either of them.
    if (!LooksLikeOnnxModel(model) || !LooksLikeTokenList(tokens))
        failRecognizer();

    // The braces set every field to zero or null. Only the SenseVoice record gets a model path
    // below, and that is how the runtime knows which kind of model to load.
    SherpaOnnxOfflineRecognizerConfig config{};
    config.feat_config.sample_rate = 16000;
    config.feat_config.feature_dim = 80;
    config.model_config.sense_voice.model = model.c_str();
    config.model_config.sense_voice.language = "zh";
    // Inverse text normalization: spoken numbers and the like come out in written form.
    config.model_config.sense_voice.use_itn = 1;
    config.model_config.tokens = tokens.c_str();
    config.model_config.num_threads = 2;
    config.model_config.debug = 0;
    config.model_config.provider = "cpu";
    config.model_config.modeling_unit = "cjkchar";
    config.decoding_method = "greedy_search";

    // The long step of the load. Nothing can interrupt it, so a stop request is noticed only
    // before or after it.
    const SherpaOnnxOfflineRecognizer *recognizer = SherpaOnnxCreateOfflineRecognizer(&config);
    if (!recognizer)
        failRecognizer();
    std::cout << "Loading model done" << std::endl;
    return std::make_unique<SherpaSpeechDecoder>(recognizer);
}

// Called on the first block that is not at 16 kHz and again when the rate changes, so a failure
// here surfaces during audio processing, not at load. For 48000 Hz input the caller passes a
// cutoff of 0.495 * 16000 = 7920 Hz, just under half the output rate.
std::unique_ptr<Resampler> CreateLinearResampler(int32_t inputRate, int32_t outputRate,
                                                 float cutoffHz, int32_t filterZeros)
{
    const SherpaOnnxLinearResampler *resampler =
        SherpaOnnxCreateLinearResampler(inputRate, outputRate, cutoffHz, filterZeros);
    if (!resampler)
        throw std::runtime_error("Failed to create LinearResampler");
    return std::make_unique<SherpaResampler>(resampler);
}

} // namespace tarvelin
