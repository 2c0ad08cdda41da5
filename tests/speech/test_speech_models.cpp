// Model files that are missing or plainly not models are refused with the
// library's diagnostics before the runtime reads them (a corrupt model would
// stop the whole process inside ONNX Runtime).

#include "SpeechRecognizer.h"
#include "capturedoutput.h"
#include "modelfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class File { Missing, Empty, Text, Truncated, Model, Tokens, BadTokens };

// Puts one kind of file at the path. The folder must exist and the path must be free, because
// copy_file throws when its target is already there.
void write(const fs::path &path, File kind)
{
    switch (kind) {
    case File::Missing:
        return;
    case File::Empty:
        // Opening the stream for writing is enough to create a file of zero bytes.
        std::ofstream(path).flush();
        return;
    case File::Text:
        // What a failed download leaves when the server's error page is saved under the model's
        // name.
        std::ofstream(path) << "<html><body>404 Not Found</body></html>\n";
        return;
    case File::Truncated: {
        // A download that stopped half way.
        fs::copy_file(SILERO_VAD_MODEL, path);
        // The first half stays genuine, so a check of the opening bytes alone would let this file
        // through.
        fs::resize_file(path, fs::file_size(path) / 2);
        return;
    }
    case File::Model:
        // The voice detector's model also serves as model.md. It is no speech recogniser, but each
        // case that puts it there has a bad voice detector file or a bad token file and is refused
        // for that.
        fs::copy_file(SILERO_VAD_MODEL, path);
        return;
    case File::Tokens:
        std::ofstream(path) << "<unk> 0\n<s> 1\n</s> 2\n\xe4\xbd\xa0 3\n\xe5\xa5\xbd 4\n";
        return;
    case File::BadTokens:
        // The second line has a word where the numeric id belongs; the first line is well formed,
        // so reading just one line would not find the fault.
        std::ofstream(path) << "<unk> 0\n<s> one\n";
        return;
    }
}

struct ModelFolderCase
{
    const char *name;
    File vad;
    File model;
    File tokens;
    bool vadRefused; // else the recogniser is refused
};

// Builds a model folder from the case's three file kinds before each test and deletes it
// afterwards. The process id in the name keeps test processes running at the same time out of each
// other's folder.
class ModelFolder : public ::testing::TestWithParam<ModelFolderCase>
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tarvelin-models-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left its folder behind; a leftover file
        // would make a Missing case wrong and copy_file throw.
        fs::remove_all(folder);
        fs::create_directories(folder);
        write(folder / "vad.md", GetParam().vad);
        write(folder / "model.md", GetParam().model);
        write(folder / "tokens.txt", GetParam().tokens);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_P(ModelFolder, IsRefusedWithTheDiagnostics)
{
    CapturedOutput output(1);
    CapturedOutput errors(2);
    std::string message;
    try {
        // The folder is passed with its closing slash, as in the detector test that calls
        // CreateVad.
        SpeechRecognizer recognizer(folder.string() + "/");
        ADD_FAILURE() << "the recogniser was built";
    } catch (const std::runtime_error &error) {
        message = error.what();
    }
    // Both streams are given back before the checks, so that their failure messages are printed
    // and not captured.
    const std::string errorText = errors.text();
    const std::string outputText = output.text();

    // The voice detector is made first: when it is refused, "Loading model" has not yet been
    // printed and standard output stays empty.
    if (GetParam().vadRefused) {
        EXPECT_EQ(message, "Failed to create VAD");
        EXPECT_EQ(errorText, "Failed to create VAD. Please check your config\n");
        EXPECT_EQ(outputText, "");
    } else {
        EXPECT_EQ(message, "Failed to create OfflineRecognizer");
        EXPECT_EQ(errorText, "Please check your config\n");
        EXPECT_EQ(outputText, "Loading model\n");
    }
}

// In the first case all three files are missing and the voice detector is still the one reported,
// which fixes the order of the checks. From NoRecognizerModel on, vad.md is good, so the refusal
// must come from model.md or tokens.txt.
INSTANTIATE_TEST_SUITE_P(
    SpeechRecognizer, ModelFolder,
    ::testing::Values(ModelFolderCase{"Empty", File::Missing, File::Missing, File::Missing, true},
                      ModelFolderCase{"EmptyVadFile", File::Empty, File::Model, File::Tokens, true},
                      ModelFolderCase{"TextAsVad", File::Text, File::Model, File::Tokens, true},
                      ModelFolderCase{"TruncatedVad", File::Truncated, File::Model, File::Tokens, true},
                      ModelFolderCase{"NoRecognizerModel", File::Model, File::Missing, File::Tokens, false},
                      ModelFolderCase{"TextAsRecognizerModel", File::Model, File::Text, File::Tokens, false},
                      ModelFolderCase{"TruncatedRecognizerModel", File::Model, File::Truncated, File::Tokens,
                                      false},
                      ModelFolderCase{"NoTokens", File::Model, File::Model, File::Missing, false},
                      ModelFolderCase{"EmptyTokens", File::Model, File::Model, File::Empty, false},
                      ModelFolderCase{"TokensWithoutIds", File::Model, File::Model, File::BadTokens, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of the refusals: checks that turned away every file would pass the cases above
// but fail here.
TEST(ModelFiles, BothSileroGenerationsAndATokenListPass)
{
    const fs::path legacy = fs::path(SILERO_VAD_MODEL).parent_path() / "silero_vad_legacy.onnx";
    EXPECT_TRUE(tarvelin::LooksLikeOnnxModel(SILERO_VAD_MODEL));
    EXPECT_TRUE(tarvelin::LooksLikeOnnxModel(legacy.string()));

    const fs::path tokens = fs::temp_directory_path() / ("tarvelin-tokens-" + std::to_string(::getpid()));
    write(tokens, File::Tokens);
    EXPECT_TRUE(tarvelin::LooksLikeTokenList(tokens.string()));
    fs::remove(tokens);
}

} // namespace
