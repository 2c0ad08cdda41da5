// The library as the program uses it: opened by its bare name with dlopen and
// bound through the names it exports.

#include "capturedoutput.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

// Opens the library for one test and closes it afterwards. The aliases have to match the exported
// C functions by hand, because dlsym returns an untyped address and the compiler cannot compare
// the signatures.
struct TarvelinLibrary
{
    using Create = void *(*)();
    using CreateUnlessStopped = void *(*)(int (*)(void *), void *);
    using Destroy = void (*)(void *);
    using Process = const char *(*)(void *, const short *, int, int);
    using Intermediate = const char *(*)(void *);
    using Reset = void (*)(void *);
    using Free = void (*)(const char *);

    TarvelinLibrary() : handle(dlopen("libtarvelin.so", RTLD_LAZY)) {}
    ~TarvelinLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    template <typename F>
    F bind(const char *name) const
    {
        // An unknown name gives a null function pointer, which must not be called.
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    void *handle;
};

// Only the voice detector's file is looked for; when it exists, the test that expects a failed
// load is skipped.
bool installedModelsPresent()
{
    struct stat info;
    return stat("/opt/apps/zembrica/files/ASRModel/vad.md", &info) == 0;
}

class SpeechLibraryTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test looks up names through a
    // null handle.
    void SetUp() override { ASSERT_NE(library.handle, nullptr) << dlerror(); }
    TarvelinLibrary library;
};

TEST_F(SpeechLibraryTest, ExportsItsFunctionsAndNothingOfTheRecognizer)
{
    // dlsym finds only symbols in the dynamic symbol table, so the mangled C++ names below must
    // come back null even though their code may be inside the library.
    for (const char *name : {"CreateSpeechRecognizer", "CreateSpeechRecognizerUnlessStopped",
                             "DestroySpeechRecognizer", "ProcessAudioData", "GetIntermediateResult",
                             "ResetRecognizer", "FreeString"})
        EXPECT_NE(dlsym(library.handle, name), nullptr) << name;

    // The recogniser class and the engines stay inside the library.
    for (const char *name : {"_ZN16SpeechRecognizer5ResetEv", "_ZN16SpeechRecognizerC1Ev",
                             "_ZN8tarvelin21CreateLinearResamplerEiifi"})
        EXPECT_EQ(dlsym(library.handle, name), nullptr) << name;
}

// The three calls without a result pass simply by returning; one that used the null handle would
// crash the test program.
TEST_F(SpeechLibraryTest, NullHandlesAreAnsweredWithNullOrNothing)
{
    const short samples[960] = {};
    EXPECT_EQ(library.bind<TarvelinLibrary::Process>("ProcessAudioData")(nullptr, samples, 960, 16000), nullptr);
    EXPECT_EQ(library.bind<TarvelinLibrary::Intermediate>("GetIntermediateResult")(nullptr), nullptr);
    library.bind<TarvelinLibrary::Reset>("ResetRecognizer")(nullptr);
    library.bind<TarvelinLibrary::Destroy>("DestroySpeechRecognizer")(nullptr);
    library.bind<TarvelinLibrary::Free>("FreeString")(nullptr);
}

TEST_F(SpeechLibraryTest, MissingModelsGiveNullAndTheReasonOnStandardError)
{
    if (installedModelsPresent())
        GTEST_SKIP() << "speech models are installed on this machine";

    // Descriptor 2 is redirected before the call, and text() puts it back before the comparison,
    // so a failure report still reaches the real standard error.
    CapturedOutput errors(2);
    void *recognizer = library.bind<TarvelinLibrary::Create>("CreateSpeechRecognizer")();
    EXPECT_EQ(recognizer, nullptr);
    // The first line comes from making the voice detector; the second wraps the exception text
    // "Failed to create VAD" that then ends the creation.
    EXPECT_EQ(errors.text(),
              "Failed to create VAD. Please check your config\n"
              "Failed to create speech recognizer: Failed to create VAD\n");
}

TEST_F(SpeechLibraryTest, ALoadStoppedBeforeItBeginsGivesNullQuietly)
{
    CapturedOutput errors(2);
    int asked = 0;
    // A lambda without captures converts to the plain C function pointer; the counter therefore
    // travels through the void pointer argument.
    void *recognizer = library.bind<TarvelinLibrary::CreateUnlessStopped>("CreateSpeechRecognizerUnlessStopped")(
        [](void *count) {
            ++*static_cast<int *>(count);
            return 1;
        },
        &asked);
    EXPECT_EQ(recognizer, nullptr);
    // The non-zero answer is obeyed at the first question: asking again, or starting to load and
    // printing a diagnostic, would fail the test.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(errors.text(), "");
}

} // namespace
