/*
 * Declares three groups of calls: offline recognition, voice-activity detection and resampling.
 * Each works the same way: create an opaque handle, from a filled config record or plain numbers,
 * pass it to the working calls, and end it with the matching destroy function. Results come back
 * in records the runtime allocates, which must go back through their own release function, not
 * free or delete. C linkage matches functions by name alone, so a wrong parameter list or record
 * here would still link and fail only at run time.
 */
#pragma once

// Our own declarations of the part of sherpa-onnx's C interface that the
// speech library uses, matching the runtime we ship (sherpa-onnx 1.13.4,
// libsherpa-onnx-c-api.so). The records are passed to the runtime by pointer,
// so every field and its order must match the runtime's layout exactly, also
// for the model kinds we never fill in.

#include <stdint.h>

extern "C" {

// ---- offline (non-streaming) recognition ----

typedef struct SherpaOnnxFeatureConfig {
    // The rate the features are computed at; SpeechRecognizer brings its audio to the same 16000
    // Hz beforehand.
    int32_t sample_rate;
    int32_t feature_dim;
} SherpaOnnxFeatureConfig;

// Settings for replacing words by others that sound alike; left null here, which turns the step
// off.
typedef struct SherpaOnnxHomophoneReplacerConfig {
    const char *dict_dir;
    const char *lexicon;
    const char *rule_fsts;
} SherpaOnnxHomophoneReplacerConfig;

typedef struct SherpaOnnxOfflineTransducerModelConfig {
    const char *encoder;
    const char *decoder;
    const char *joiner;
} SherpaOnnxOfflineTransducerModelConfig;

typedef struct SherpaOnnxOfflineParaformerModelConfig {
    const char *model;
} SherpaOnnxOfflineParaformerModelConfig;

typedef struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineNemoEncDecCtcModelConfig;

// On a 64-bit platform four pointers and three 32-bit numbers take 44 bytes, padded to 48.
// Dropping the last number would make it 40 and move every later field of the model config by 8
// bytes.
typedef struct SherpaOnnxOfflineWhisperModelConfig {
    const char *encoder;
    const char *decoder;
    const char *language;
    const char *task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
} SherpaOnnxOfflineWhisperModelConfig;

typedef struct SherpaOnnxOfflineCanaryModelConfig {
    const char *encoder;
    const char *decoder;
    const char *src_lang;
    const char *tgt_lang;
    int32_t use_pnc;
} SherpaOnnxOfflineCanaryModelConfig;

typedef struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char *encoder;
    const char *decoder;
    const char *language;
    int32_t use_punct;
    int32_t use_itn;
} SherpaOnnxOfflineCohereTranscribeModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrModelConfig {
    const char *encoder;
    const char *decoder;
} SherpaOnnxOfflineFireRedAsrModelConfig;

typedef struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineFireRedAsrCtcModelConfig;

typedef struct SherpaOnnxOfflineMoonshineModelConfig {
    const char *preprocessor;
    const char *encoder;
    const char *uncached_decoder;
    const char *cached_decoder;
    const char *merged_decoder;
} SherpaOnnxOfflineMoonshineModelConfig;

typedef struct SherpaOnnxOfflineTdnnModelConfig {
    const char *model;
} SherpaOnnxOfflineTdnnModelConfig;

// An extra language model for rescoring; a null path means none is used, whatever the scale.
typedef struct SherpaOnnxOfflineLMConfig {
    const char *model;
    float scale;
} SherpaOnnxOfflineLMConfig;

// The one model kind CreateRecognizer fills in. The language is a code such as "zh", and use_itn
// is a flag held as a number.
typedef struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char *model;
    const char *language;
    int32_t use_itn;
} SherpaOnnxOfflineSenseVoiceModelConfig;

typedef struct SherpaOnnxOfflineDolphinModelConfig {
    const char *model;
} SherpaOnnxOfflineDolphinModelConfig;

typedef struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineZipformerCtcModelConfig;

typedef struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineWenetCtcModelConfig;

typedef struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineOmnilingualAsrCtcModelConfig;

// The four numbers in the middle fill 16 bytes without padding, but itn is followed by 4 bytes of
// padding before hotwords on a 64-bit platform. Changing a field's type can therefore move its
// neighbours.
typedef struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char *encoder_adaptor;
    const char *llm;
    const char *embedding;
    const char *tokenizer;
    const char *system_prompt;
    const char *user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *language;
    int32_t itn;
    const char *hotwords;
} SherpaOnnxOfflineFunASRNanoModelConfig;

// Five 4-byte numbers leave hotwords at offset 56 on a 64-bit platform, after 4 bytes of padding.
typedef struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char *conv_frontend;
    const char *encoder;
    const char *decoder;
    const char *tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char *hotwords;
} SherpaOnnxOfflineQwen3ASRModelConfig;

typedef struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char *model;
} SherpaOnnxOfflineMedAsrCtcModelConfig;

// Holds a record for every model kind by value, with the general settings in between. The runtime
// picks the kind by which paths are set, so the whole record must start zeroed: a stray pointer in
// an unused kind would be read as a path.
typedef struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;

    const char *tokens;
    int32_t num_threads;
    int32_t debug;
    const char *provider;
    const char *model_type;
    // Tells how hotwords are split into tokens; bpe_vocab matters only for units that use BPE.
    const char *modeling_unit;
    const char *bpe_vocab;
    // This model kind has a bare path instead of a record of its own.
    const char *telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
} SherpaOnnxOfflineModelConfig;

// Embeds the records above by value, so a change in the size of any of them shifts everything from
// the next field on.
typedef struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;

    const char *decoding_method;
    // Used by beam search only; the greedy search chosen in CreateRecognizer ignores it.
    int32_t max_active_paths;
    const char *hotwords_file;
    float hotwords_score;
    const char *rule_fsts;
    const char *rule_fars;
    // Taken off the score of the blank symbol while decoding; zero changes nothing.
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
} SherpaOnnxOfflineRecognizerConfig;

// Never defined here, so this code can only hold and pass pointers to it.
typedef struct SherpaOnnxOfflineRecognizer SherpaOnnxOfflineRecognizer;
typedef struct SherpaOnnxOfflineStream SherpaOnnxOfflineStream;

// Allocated and filled by the runtime. Only text is read by the decoder; the other pointers may be
// null when the model does not supply them.
typedef struct SherpaOnnxOfflineRecognizerResult {
    const char *text;
    float *timestamps;
    // The number of tokens, and so the length of the per-token arrays.
    int32_t count;
    const char *tokens;
    const char *const *tokens_arr;
    const char *json;
    const char *lang;
    const char *emotion;
    const char *event;
    float *durations;
    float *ys_log_probs;
    const float *segment_timestamps;
    const float *segment_durations;
    const char *segment_texts;
    const char *const *segment_texts_arr;
    // The length of the segment arrays above.
    int32_t segment_count;
} SherpaOnnxOfflineRecognizerResult;

// Returns null on failure. CreateRecognizer's path strings end soon after this call, so the
// config's pointers count only while it runs.
const SherpaOnnxOfflineRecognizer *SherpaOnnxCreateOfflineRecognizer(
    const SherpaOnnxOfflineRecognizerConfig *config);
void SherpaOnnxDestroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer *recognizer);
// A stream holds the audio and result of one decode. The order is create, accept the waveform,
// decode, get the result, then destroy both result and stream.
const SherpaOnnxOfflineStream *SherpaOnnxCreateOfflineStream(
    const SherpaOnnxOfflineRecognizer *recognizer);
void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream *stream);
// Samples are floats from -1 to 1: the 16-bit value 16384 arrives here as 0.5. n counts samples,
// not bytes.
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream *stream,
                                     int32_t sample_rate, const float *samples, int32_t n);
// Works in the calling thread and returns when the result is ready to be fetched.
void SherpaOnnxDecodeOfflineStream(const SherpaOnnxOfflineRecognizer *recognizer,
                                   const SherpaOnnxOfflineStream *stream);
const SherpaOnnxOfflineRecognizerResult *SherpaOnnxGetOfflineStreamResult(
    const SherpaOnnxOfflineStream *stream);
void SherpaOnnxDestroyOfflineRecognizerResult(const SherpaOnnxOfflineRecognizerResult *r);

// ---- voice-activity detection ----

typedef struct SherpaOnnxSileroVadModelConfig {
    const char *model;
    float threshold;
    float min_silence_duration;
    float min_speech_duration;
    // Comes before max_speech_duration, unlike the order in which CreateVad sets them. Both are 4
    // bytes wide, so swapping them would keep the record's size and still mix up their values.
    int32_t window_size;
    float max_speech_duration;
} SherpaOnnxSileroVadModelConfig;

// Same fields as the Silero record, for another detector model; CreateVad leaves it zeroed, so
// Silero is used.
typedef struct SherpaOnnxTenVadModelConfig {
    const char *model;
    float threshold;
    float min_silence_duration;
    float min_speech_duration;
    int32_t window_size;
    float max_speech_duration;
} SherpaOnnxTenVadModelConfig;

typedef struct SherpaOnnxVadModelConfig {
    SherpaOnnxSileroVadModelConfig silero_vad;
    int32_t sample_rate;
    int32_t num_threads;
    const char *provider;
    int32_t debug;
    SherpaOnnxTenVadModelConfig ten_vad;
} SherpaOnnxVadModelConfig;

// start is the segment's position in samples, counted over the audio fed so far; samples points to
// n floats that go away with the segment.
typedef struct SherpaOnnxSpeechSegment {
    int32_t start;
    float *samples;
    int32_t n;
} SherpaOnnxSpeechSegment;

typedef struct SherpaOnnxVoiceActivityDetector SherpaOnnxVoiceActivityDetector;

// Returns null on failure; the handle must then not be passed on.
const SherpaOnnxVoiceActivityDetector *SherpaOnnxCreateVoiceActivityDetector(
    const SherpaOnnxVadModelConfig *config, float buffer_size_in_seconds);
void SherpaOnnxDestroyVoiceActivityDetector(const SherpaOnnxVoiceActivityDetector *p);
// const covers only the handle: the call advances the detector's state and may queue finished
// segments, so the order of calls matters.
void SherpaOnnxVoiceActivityDetectorAcceptWaveform(const SherpaOnnxVoiceActivityDetector *p,
                                                   const float *samples, int32_t n);
// 1 when no finished segment is queued.
int32_t SherpaOnnxVoiceActivityDetectorEmpty(const SherpaOnnxVoiceActivityDetector *p);
// 1 while the detector hears speech.
int32_t SherpaOnnxVoiceActivityDetectorDetected(const SherpaOnnxVoiceActivityDetector *p);
// Drops the oldest finished segment. Callers ask Empty first, as both ProcessAudio and Reset do.
void SherpaOnnxVoiceActivityDetectorPop(const SherpaOnnxVoiceActivityDetector *p);
// The oldest finished segment, a copy to release with SherpaOnnxDestroySpeechSegment.
const SherpaOnnxSpeechSegment *SherpaOnnxVoiceActivityDetectorFront(
    const SherpaOnnxVoiceActivityDetector *p);
void SherpaOnnxDestroySpeechSegment(const SherpaOnnxSpeechSegment *p);

// ---- linear resampling ----

typedef struct SherpaOnnxLinearResampler SherpaOnnxLinearResampler;

// One block of output. n follows the ratio of the rates, so 480 samples at 48 kHz give about 160
// at 16 kHz, and it can be zero for a very short block.
typedef struct SherpaOnnxResampleOut {
    const float *samples;
    int32_t n;
} SherpaOnnxResampleOut;

// The cutoff must stay below half the lower of the two rates: for 8000 Hz input the caller's 3960
// Hz is under 4000. More zeros make a sharper but slower filter.
const SherpaOnnxLinearResampler *SherpaOnnxCreateLinearResampler(
    int32_t samp_rate_in_hz, int32_t samp_rate_out_hz, float filter_cutoff_hz, int32_t num_zeros);
void SherpaOnnxDestroyLinearResampler(const SherpaOnnxLinearResampler *p);
// A nonzero flush would also push out the filter's tail, ending the stream; zero keeps it for the
// next call.
const SherpaOnnxResampleOut *SherpaOnnxLinearResamplerResample(
    const SherpaOnnxLinearResampler *p, const float *input, int32_t input_dim, int32_t flush);
void SherpaOnnxLinearResamplerResampleFree(const SherpaOnnxResampleOut *p);

} // extern "C"
