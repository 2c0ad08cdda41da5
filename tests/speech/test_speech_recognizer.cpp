// The recogniser's logic on scripted engines, its C interface with the shared
// text buffer, and the real Silero voice detector on a spoken clip.

#include "SpeechRecognizer.h"
#include "SpeechRecognizerDLL.h"
#include "fakespeechengines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Samples carry their position in the stream, so a test can tell which
// sample reached an engine.
constexpr int kRampPeriod = 30000;

// Undoes the recogniser's division by 32768. The ramp stays below 30000, so it fits a short and
// each value survives the trip through float exactly: 320 becomes 320 / 32768 and comes back as
// 320.
int positionOf(float sample)
{
    return static_cast<int>(std::lround(sample * 32768.0f));
}

class RecognizerTest : public ::testing::Test
{
protected:
    RecognizerTest() : recognizer(scriptedBackends(script)) {}

    // Feeds the next `count` samples of the ramp; the final text, if any.
    std::optional<std::string> feed(int count = 960, int rate = 16000)
    {
        std::vector<short> block(static_cast<std::size_t>(count));
        for (short &sample : block)
            sample = static_cast<short>(position++ % kRampPeriod);
        // The returned flag, not the text, tells whether an utterance finished, so a finished
        // empty text stays distinct from no result.
        std::string text;
        if (recognizer.ProcessAudio(block.data(), count, rate, text))
            return text;
        return std::nullopt;
    }

    // The stream position of the first sample of each window the detector got, found by adding up
    // the window sizes.
    std::vector<int> fedWindowStarts() const
    {
        std::vector<int> starts;
        std::size_t offset = 0;
        for (int size : script.fedWindowSizes) {
            starts.push_back(positionOf(script.fedSamples[offset]));
            offset += static_cast<std::size_t>(size);
        }
        return starts;
    }

    // True when the detector got the stream's samples from the start, in
    // order, none twice and none skipped.
    ::testing::AssertionResult fedContiguously() const
    {
        // A window fed twice shows at once: after windows 0 and 320, a repeat would put position
        // 320 at index 640.
        for (std::size_t i = 0; i < script.fedSamples.size(); ++i)
            if (positionOf(script.fedSamples[i]) != static_cast<int>(i % kRampPeriod))
                return ::testing::AssertionFailure() << "sample " << i << " is stream position "
                                                     << positionOf(script.fedSamples[i]);
        return ::testing::AssertionSuccess();
    }

    // Declared before the recogniser, so the script exists before the engines refer to it and is
    // destroyed after them.
    EngineScript script;
    SpeechRecognizer recognizer;
    int position = 0;
};

TEST_F(RecognizerTest, FeedsWholeWindowsAndLeavesTheLastOneForTheNextBlock)
{
    // 960 samples are three windows of 320; the third is held back, which leaves starts 0 and 320.
    feed();
    EXPECT_EQ(fedWindowStarts(), (std::vector<int>{0, 320}));
    // Now 1920 samples, six windows, have arrived: the held window 640 goes first, then 960 and
    // 1280, and window 1600 waits in turn.
    feed();
    EXPECT_EQ(fedWindowStarts(), (std::vector<int>{0, 320, 640, 960, 1280}));
    EXPECT_EQ(script.fedWindowSizes, std::vector<int>(5, 320));
    EXPECT_TRUE(fedContiguously());
}

TEST_F(RecognizerTest, SilenceKeepsOnlyThePreRollThatTheDecodeThenHears)
{
    // Twenty blocks are 19200 samples, far more than the 3200 that are kept, so the trimming
    // really takes place.
    for (int block = 0; block < 20; ++block)
        feed();
    EXPECT_TRUE(fedContiguously()) << "trimming must not move the fed position";

    script.speech = true;
    feed(); // speech heard on the first window of this block
    // The clock stands still unless a test moves it; 200 ms is the gap at which the next block
    // brings a decode.
    script.now += 200ms;
    feed();

    ASSERT_EQ(script.decoded.size(), 1u);
    // 3200 samples of pre-roll from before the speech, then the two blocks.
    const std::vector<float> &heard = script.decoded[0];
    // 3200 + 1920 = 5120 samples, from stream position 16000 to 21119. The window still held back
    // from the detector is included, so the decode hears all audio received so far.
    EXPECT_EQ(heard.size(), 3200u + 2 * 960u);
    EXPECT_EQ(positionOf(heard.front()), 20 * 960 - 3200);
    EXPECT_EQ(positionOf(heard.back()), 22 * 960 - 1);
    EXPECT_TRUE(fedContiguously());
}

// One timing scenario: the gaps between two or three blocks of speech, and the decodes expected
// after the last one. Without a secondGap only two blocks are fed.
struct DecodeTimingCase
{
    const char *name;
    std::chrono::milliseconds firstGap;
    std::optional<std::chrono::milliseconds> secondGap;
    std::size_t expectedDecodes;
};

class IntermediateDecodeTiming : public RecognizerTest, public ::testing::WithParamInterface<DecodeTimingCase>
{
};

TEST_P(IntermediateDecodeTiming, ComesOnlyAfter200Milliseconds)
{
    script.speech = true;
    feed(); // speech starts now
    script.now += GetParam().firstGap;
    feed();
    if (GetParam().secondGap) {
        script.now += *GetParam().secondGap;
        feed();
    }
    EXPECT_EQ(script.decoded.size(), GetParam().expectedDecodes);
}

// The 200 ms count from the last decode, or from the start of speech when there was none. After
// 200 ms and 199 ms more, the second decode is not yet due; after 199 ms and 1 ms the first one
// is, since nothing was decoded in between.
INSTANTIATE_TEST_SUITE_P(
    SpeechRecognizer, IntermediateDecodeTiming,
    ::testing::Values(DecodeTimingCase{"After199ms", 199ms, std::nullopt, 0},
                      DecodeTimingCase{"After200ms", 200ms, std::nullopt, 1},
                      DecodeTimingCase{"After200msThen199ms", 200ms, 199ms, 1},
                      DecodeTimingCase{"After200msThen200ms", 200ms, 200ms, 2},
                      DecodeTimingCase{"After199msThen1ms", 199ms, 1ms, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecognizerTest, IntermediateTextIsReadableWhileSpeechGoesOn)
{
    script.speech = true;
    script.texts = {"good morning"};
    feed();
    std::string text;
    // Speech alone gives no text; there is nothing to read until the first decode.
    EXPECT_FALSE(recognizer.GetIntermediateResult(text));
    script.now += 250ms;
    EXPECT_FALSE(feed()) << "an intermediate text is not a finished utterance";
    ASSERT_TRUE(recognizer.GetIntermediateResult(text));
    EXPECT_EQ(text, "good morning");
}

TEST_F(RecognizerTest, TwoFinishedSegmentsComeOutOneCallAtATime)
{
    // Both segments are ready before the first call, yet ProcessAudio returns at most one text per
    // call. A caller must keep feeding blocks to get the second; the different lengths show the
    // order.
    script.finishedSegments = {std::vector<float>(4000, 0.1f), std::vector<float>(5000, 0.2f)};
    EXPECT_EQ(feed(), "decoded 4000");
    EXPECT_EQ(feed(), "decoded 5000");
    EXPECT_EQ(feed(), std::nullopt);

    std::string text;
    ASSERT_TRUE(recognizer.GetIntermediateResult(text));
    EXPECT_EQ(text, "decoded 5000") << "the last final text stays until the next decode";
}

TEST_F(RecognizerTest, FinishedUtteranceStartsAFreshBuffer)
{
    script.speech = true;
    // The clock does not move during these blocks, so no intermediate decode happens and the
    // finished segment is decoded[0].
    feed();
    feed();
    script.finishedSegments = {std::vector<float>(4000, 0.1f)};
    ASSERT_EQ(feed(), "decoded 4000");

    // The next utterance hears only audio from after the finished one.
    const int nextStart = position;
    feed();
    script.now += 200ms;
    feed();
    ASSERT_EQ(script.decoded.size(), 2u);
    EXPECT_EQ(script.decoded[1].size(), 2u * 960u);
    // Three blocks came before, so nextStart is 2880. A buffer not emptied with the finished
    // utterance would start earlier and hold more than 1920 samples.
    EXPECT_EQ(positionOf(script.decoded[1].front()), nextStart);
}

// Reset has to empty the detector's queue as well as the text: a segment left there would come out
// as the final text of the next block.
TEST_F(RecognizerTest, ResetDropsTheTextAndTheQueuedSegments)
{
    script.finishedSegments = {std::vector<float>(4000, 0.1f), std::vector<float>(5000, 0.2f)};
    ASSERT_EQ(feed(), "decoded 4000");

    recognizer.Reset();
    std::string text;
    EXPECT_FALSE(recognizer.GetIntermediateResult(text));
    EXPECT_EQ(feed(), std::nullopt) << "the second segment was dropped";
}

TEST_F(RecognizerTest, ResetReturnsToListening)
{
    script.speech = true;
    feed();
    recognizer.Reset();

    // Speech is no longer marked as started: no intermediate decode however
    // long we wait, until the detector hears speech again.
    script.speech = false;
    // Five times the decode interval: if the reset had left speech marked as started, this block
    // would be decoded.
    script.now += 1s;
    feed();
    EXPECT_TRUE(script.decoded.empty());
    // With the block before, eleven blocks or 10560 samples of silence go in, enough to show that
    // only 3200 of them are kept.
    for (int block = 0; block < 10; ++block)
        feed();
    script.speech = true;
    feed();
    script.now += 200ms;
    feed();
    ASSERT_EQ(script.decoded.size(), 1u);
    EXPECT_EQ(script.decoded[0].size(), 3200u + 2 * 960u) << "listening trims to the pre-roll again";
}

TEST_F(RecognizerTest, AnEmptyFinalTextIsStillAFinishedUtterance)
{
    script.finishedSegments = {std::vector<float>(4000, 0.0f)};
    script.texts = {""};
    // Compares with an empty string inside the optional, which is not equal to nullopt: the
    // utterance finished but had no words.
    EXPECT_EQ(feed(), std::string());
}

TEST_F(RecognizerTest, ConvertsSamplesByDividingBy32768)
{
    // The extremes show the divisor: -32768 gives exactly -1, while 32767 stays just below 1.
    // Dividing by a power of two is exact for these values, so the floats can be compared with
    // EXPECT_EQ.
    std::vector<short> block(961, 0);
    block[0] = -32768;
    block[1] = 32767;
    block[2] = 1;
    block[3] = -1;
    std::string text;
    recognizer.ProcessAudio(block.data(), static_cast<int>(block.size()), 16000, text);
    ASSERT_GE(script.fedSamples.size(), 4u);
    EXPECT_EQ(script.fedSamples[0], -1.0f);
    EXPECT_EQ(script.fedSamples[1], 32767.0f / 32768.0f);
    EXPECT_LT(script.fedSamples[1], 1.0f);
    EXPECT_EQ(script.fedSamples[2], 1.0f / 32768.0f);
    EXPECT_EQ(script.fedSamples[3], -1.0f / 32768.0f);
}

// The blocks are 60 ms long at each rate: 960 samples at 16000 Hz, 480 at 8000 Hz and 2880 at
// 48000 Hz.
TEST_F(RecognizerTest, ResamplerIsMadePerInputRateAndKeptAcrossBlocksAndReset)
{
    feed(960, 16000);
    EXPECT_TRUE(script.resamplerCreations.empty()) << "16000 Hz needs no resampler";

    feed(480, 8000);
    feed(480, 8000);
    ASSERT_EQ(script.resamplerCreations.size(), 1u);
    EXPECT_EQ(script.resamplerCreations[0].inputRate, 8000);
    EXPECT_EQ(script.resamplerCreations[0].outputRate, 16000);
    // 3960 is 0.99 times half of 8000; the 7920 expected below is the same share of 16000, so the
    // lower of the two rates sets the cutoff.
    EXPECT_EQ(script.resamplerCreations[0].cutoff, 3960.0f);
    EXPECT_EQ(script.resamplerCreations[0].zeros, 6);
    EXPECT_EQ(script.blocksPerResampler[0], 2) << "one resampler carries its state across blocks";

    // A new rate gets a resampler of its own instead of the 8000 Hz one.
    feed(2880, 48000);
    ASSERT_EQ(script.resamplerCreations.size(), 2u);
    EXPECT_EQ(script.resamplerCreations[1].inputRate, 48000);
    EXPECT_EQ(script.resamplerCreations[1].cutoff, 7920.0f);

    recognizer.Reset();
    feed(960, 16000);
    feed(2880, 48000);
    EXPECT_EQ(script.resamplerCreations.size(), 2u) << "reset and 16000 Hz blocks keep the resampler";
    // One 48000 Hz block before the reset and one after it; the 16000 Hz block between them goes
    // past the resampler and is not counted.
    EXPECT_EQ(script.blocksPerResampler[1], 2);
}

// ---- the C interface over recognisers on scripted engines ----

class CInterfaceTest : public ::testing::Test
{
protected:
    // The C functions take a SpeechRecognizer as an untyped handle. The test owns it until
    // TearDown passes it to DestroySpeechRecognizer, so a test must not destroy it itself.
    void *makeHandle(EngineScript &engines) { return new SpeechRecognizer(scriptedBackends(engines)); }
    void TearDown() override
    {
        DestroySpeechRecognizer(first);
        DestroySpeechRecognizer(second);
    }

    std::vector<short> block = std::vector<short>(960, 100);
    EngineScript firstScript;
    EngineScript secondScript;
    // The handles come after both scripts, because their initialisers already build engines on
    // them.
    void *first = makeHandle(firstScript);
    void *second = makeHandle(secondScript);
};

TEST_F(CInterfaceTest, TextsShareOneBufferThatOnlyTheNextTextReplaces)
{
    firstScript.finishedSegments = {std::vector<float>(4000)};
    firstScript.texts = {"first text"};
    secondScript.finishedSegments = {std::vector<float>(4000)};
    secondScript.texts = {"second text"};

    const char *firstText = ProcessAudioData(first, block.data(), 960, 16000);
    ASSERT_NE(firstText, nullptr);
    EXPECT_STREQ(firstText, "first text");

    const char *secondText = ProcessAudioData(second, block.data(), 960, 16000);
    ASSERT_NE(secondText, nullptr);
    EXPECT_STREQ(secondText, "second text");
    // The first pointer now reads the other recogniser's text: a caller must copy a text before
    // any handle produces the next one.
    EXPECT_STREQ(firstText, "second text") << "one buffer behind every handle";

    // Calls that return NULL leave the last text readable.
    EXPECT_EQ(ProcessAudioData(first, block.data(), 960, 16000), nullptr);
    // FreeString neither releases nor clears the shared buffer; the caller never owns the text it
    // was given.
    FreeString(secondText);
    FreeString(nullptr);
    EXPECT_STREQ(secondText, "second text");

    // The last finished text is the intermediate text until a reset.
    const char *again = GetIntermediateResult(first);
    ASSERT_NE(again, nullptr);
    // Reading the intermediate text also writes to the shared buffer, which held "second text"
    // until this call.
    EXPECT_STREQ(again, "first text");
    ResetRecognizer(first);
    EXPECT_EQ(GetIntermediateResult(first), nullptr);
    // The reset clears the recogniser's own text, so the next query gives NULL, but the buffer
    // keeps what was last handed out.
    EXPECT_STREQ(again, "first text");
}

TEST_F(CInterfaceTest, EmptyFinalTextIsAnEmptyStringNotNull)
{
    firstScript.finishedSegments = {std::vector<float>(4000)};
    firstScript.texts = {""};
    const char *text = ProcessAudioData(first, block.data(), 960, 16000);
    // NULL means that no utterance finished, so a caller must test the pointer before it looks at
    // the text.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

// One call with a single bad argument and valid values for the rest, so each refusal can be traced
// to its cause.
struct BadCall
{
    const char *name;
    bool nullHandle;
    bool nullSamples;
    int count;
    int rate;
};

class RefusedAudioCall : public CInterfaceTest, public ::testing::WithParamInterface<BadCall>
{
};

TEST_P(RefusedAudioCall, ReturnsNullAddsNoAudioAndKeepsTheLastText)
{
    firstScript.finishedSegments = {std::vector<float>(4000)};
    firstScript.texts = {"kept"};
    const char *kept = ProcessAudioData(first, block.data(), 960, 16000);
    ASSERT_NE(kept, nullptr);
    const std::size_t fed = firstScript.fedSamples.size();
    // A fresh segment waits in the detector: a call that got past the argument checks would take
    // and decode it, and the checks below would notice.
    firstScript.finishedSegments = {std::vector<float>(4000)};

    const BadCall &call = GetParam();
    EXPECT_EQ(ProcessAudioData(call.nullHandle ? nullptr : first, call.nullSamples ? nullptr : block.data(),
                               call.count, call.rate),
              nullptr);
    // Not one sample more than the valid call fed may have reached the detector.
    EXPECT_EQ(firstScript.fedSamples.size(), fed);
    EXPECT_EQ(firstScript.finishedSegments.size(), 1u) << "the queued segment is left alone";
    EXPECT_STREQ(kept, "kept");
}

INSTANTIATE_TEST_SUITE_P(SpeechLibrary, RefusedAudioCall,
                         ::testing::Values(BadCall{"NullHandle", true, false, 960, 16000},
                                           BadCall{"NullSamples", false, true, 960, 16000},
                                           BadCall{"ZeroCount", false, false, 0, 16000},
                                           BadCall{"NegativeCount", false, false, -960, 16000},
                                           BadCall{"ZeroRate", false, false, 960, 0},
                                           BadCall{"NegativeRate", false, false, 960, -16000}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the real Silero voice detector on a spoken clip ----

std::vector<short> readClip(const std::string &name)
{
    std::ifstream in(std::string(SPEECH_CLIP_DIR) + "/" + name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is bare 16-bit samples in the machine's byte order. An odd last byte is dropped by
    // the division, and a file that cannot be opened gives an empty vector, which the test checks
    // for.
    std::vector<short> samples(bytes.size() / sizeof(short));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(short));
    return samples;
}

struct ClipRate
{
    const char *name;
    const char *file;
    int rate;
};

// Gives the real detector a folder of its own that holds just the model, under the name vad.md.
class RealVoiceDetector : public ::testing::TestWithParam<ClipRate>
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tarvelin-vad-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(SILERO_VAD_MODEL, folder / "vad.md",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

TEST_P(RealVoiceDetector, FindsEachSpokenSentenceOfTheClip)
{
    std::ifstream layoutFile(std::string(SPEECH_CLIP_DIR) + "/layout.txt");
    int firstStart = 0, firstEnd = 0, secondStart = 0, secondEnd = 0;
    // Four sample positions at 16000 Hz in stream order; the chained reads fail as one if any
    // number is missing.
    ASSERT_TRUE(layoutFile >> firstStart >> firstEnd >> secondStart >> secondEnd);

    EngineScript script;
    // Only the detector and the resampler are real. The scripted decoder records the length of
    // each segment, so no recogniser model is needed.
    tarvelin::SpeechBackends backends;
    backends.detector = tarvelin::CreateVad(folder.string() + "/");
    backends.decoder = std::make_unique<ScriptedDecoder>(script);
    backends.makeResampler = tarvelin::CreateLinearResampler;
    // The clock stands still, so no intermediate decode comes between the
    // finished segments in script.decoded, however slowly the clip is fed.
    backends.now = [&script] { return script.now; };
    SpeechRecognizer recognizer(std::move(backends));

    const std::vector<short> clip = readClip(GetParam().file);
    ASSERT_FALSE(clip.empty());
    const int blockSize = GetParam().rate * 60 / 1000;
    std::vector<int> finishedAt; // stream position (16000 Hz) of each finished utterance
    // Feeds whole 60 ms blocks, 960 samples at 16000 Hz or 2880 at 48000 Hz; an incomplete block
    // at the end is left out.
    for (std::size_t offset = 0; offset + blockSize <= clip.size(); offset += blockSize) {
        std::string text;
        // The end of the block is converted to the layout's rate: at 48000 Hz an offset of 28800
        // gives (28800 + 2880) * 16000 / 48000 = 10560.
        if (recognizer.ProcessAudio(clip.data() + offset, blockSize, GetParam().rate, text))
            finishedAt.push_back(static_cast<int>((offset + blockSize) * 16000 / GetParam().rate));
    }

    // Each sentence ends up as finished speech, each utterance after the end
    // of its sentence and before the next one starts; nothing in the silence.
    ASSERT_GE(finishedAt.size(), 2u);
    ASSERT_EQ(script.decoded.size(), finishedAt.size());
    int speechSamples = 0;
    for (std::size_t i = 0; i < finishedAt.size(); ++i) {
        const int at = finishedAt[i];
        const bool inFirst = at > firstStart && at < secondStart;
        // The second sentence has no successor to bound it, so its utterance may finish up to one
        // second, 16000 samples, after its end.
        const bool inSecond = at > secondStart && at < secondEnd + 16000;
        EXPECT_TRUE(inFirst || inSecond) << "utterance " << i << " finished at sample " << at;
        speechSamples += static_cast<int>(script.decoded[i].size());
    }
    // Together with the next check this shows that both sentences were found; two utterances from
    // one sentence would pass the count alone.
    EXPECT_GT(finishedAt.back(), secondStart);
    EXPECT_LT(finishedAt.front(), secondStart);
    // The detector's segments cover most of the spoken time and not the silence.
    const int spoken = (firstEnd - firstStart) + (secondEnd - secondStart);
    // With 64000 spoken samples, for example, the segments must hold more than 32000 and fewer
    // than 80000: room for clipped edges and a little padding, but not for long silence.
    EXPECT_GT(speechSamples, spoken / 2);
    EXPECT_LT(speechSamples, spoken + 16000);
}

// Both files are held against the same layout, so the 48000 Hz run also shows that the real
// resampler keeps speech recognisable and positions in step.
INSTANTIATE_TEST_SUITE_P(SpeechRecognizer, RealVoiceDetector,
                         ::testing::Values(ClipRate{"At16kHz", "speech16k.raw", 16000},
                                           ClipRate{"At48kHzResampled", "speech48k.raw", 48000}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
