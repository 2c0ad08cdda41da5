// The phrase files: how lines read, what is learnt and where it is written.
#include "keyboardfixture.h"

#include <QLineEdit>

namespace {

// Tests reading phrase files on their own through readChinese, then the learning of chosen words
// through the whole panel. The learning tests write the program's list, start the panel with a
// fake candidate engine, pick words by tapping and compare the user's file or the candidates shown
// next. The lists are written before the panel starts, so that it finds them.
struct LineCase {
    const char *name;
    QByteArray content;
    QStringList keys;
    QStringList values;
};

class PhraseFileFormat : public ::testing::TestWithParam<LineCase>
{
};

} // namespace

TEST_P(PhraseFileFormat, ReadsKeyValueLines)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.txt"));
    writeTextFile(path, GetParam().content);
    // Filled beforehand to show that the lists are replaced and not added to.
    QStringList keys{"stale"};
    QStringList values{"stale"};
    PinYinCustom::readChinese(path, keys, values);
    EXPECT_EQ(keys, GetParam().keys);
    EXPECT_EQ(values, GetParam().values);
}

// The zero-byte row passes its length because the constructor would otherwise stop at the zero: 3
// bytes for ni=, 3 for the character, 1 zero and 4 for junk make 11, which leaves out the final
// line end.
INSTANTIATE_TEST_SUITE_P(
    Lines, PhraseFileFormat,
    ::testing::Values(LineCase{"phrase_list", "ni=你,泥\n", {"ni"}, {"你,泥"}},
                      LineCase{"two_equals_keep_the_middle", "a=b=c\n", {"a"}, {"b"}},
                      LineCase{"empty_and_plain_lines_skipped", "\nplain\nhao=好\n", {"hao"}, {"好"}},
                      LineCase{"last_line_without_end", "ni=你\nhao=好", {"ni", "hao"}, {"你", "好"}},
                      LineCase{"crlf_line_ends", "ni=你\r\nhao=好\r\n", {"ni", "hao"}, {"你", "好"}},
                      LineCase{"blanks_belong_to_key_and_value", " ni = 你 \n", {" ni "}, {" 你 "}},
                      LineCase{"cut_at_zero_byte", QByteArray("ni=你\0junk\n", 11), {"ni"}, {"你"}},
                      LineCase{"empty_file", QByteArray(), {}, {}}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST(PhraseFileFormatMissing, MissingFileEmptiesTheLists)
{
    QStringList keys{"stale"};
    QStringList values{"stale"};
    PinYinCustom::readChinese(QStringLiteral("/nonexistent/list.txt"), keys, values);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_TRUE(values.isEmpty());
}

class Learning : public KeyboardTest
{
protected:
    QLineEdit *field = nullptr;

    // Run this before choose(): it creates the focused field and leaves the panel in Chinese mode.
    // The select list is written first, so that it is there when the panel starts.
    void start(const QByteArray &selectList)
    {
        writeTextFile(programFile("chinese_select.txt"), selectList);
        startPanel();
        engine.candidates = QStringList{"你", "泥", "呢", "好"};
        useFakeEngine();
        field = focusedLineEdit();
        tapTypeLabel();
    }

    void choose(const char *pinyin, const QString &word)
    {
        type(pinyin);
        tapCandidate(word);
    }
};

TEST_F(Learning, ChosenWordMovesToTheFrontOfItsPinyin)
{
    start("hao=好\nni=你,泥\nma=吗");
    choose("ni", QStringLiteral("泥"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("hao=好\nni=泥,你\nma=吗"));
    // 呢 is not in the list yet and comes in at the front; the other lines keep their place and
    // text.
    choose("ni", QStringLiteral("呢"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("hao=好\nni=呢,泥,你\nma=吗"));
    EXPECT_EQ(field->text(), QStringLiteral("泥呢"));

    // The learnt order comes back on the next pinyin.
    type("ni");
    // The three learnt words come first, then the engine's words that are not there yet, which
    // leaves 好.
    EXPECT_EQ(labelTexts("labCn"), (QStringList{"呢", "泥", "你", "好"}));
    // The program's own list is never written.
    EXPECT_EQ(readTextFile(programFile("chinese_select.txt")), QByteArray("hao=好\nni=你,泥\nma=吗"));
}

TEST_F(Learning, NewPinyinIsAppendedAndEmptyPiecesDrop)
{
    start("ni=你,,泥");
    choose("hao", QStringLiteral("好"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("ni=你,,泥\nhao=好"));
    // 你 is already first, yet its line is written anew, and that drops the empty piece; the append
    // before left it as it was.
    choose("ni", QStringLiteral("你"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("ni=你,泥\nhao=好"));
}

TEST_F(Learning, UsersOwnListWinsOverTheProgramsList)
{
    QDir().mkpath(userFolder.path() + QStringLiteral("/keyboard"));
    writeTextFile(userFile("chinese_select.txt"), "ni=呢");
    start("ni=泥");
    type("ni");
    EXPECT_EQ(labelTexts("labCn").first(), QStringLiteral("呢"));
}

TEST_F(Learning, NothingLearntWithoutAChoiceOrInEnglish)
{
    start("ni=你");
    // Space takes the first candidate, but no candidate was pressed yet.
    type("ni");
    click("btnSpace");
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("<missing>"));

    choose("hao", QStringLiteral("好"));
    const QByteArray learnt("ni=你\nhao=好");
    ASSERT_EQ(readTextFile(userFile("chinese_select.txt")), learnt);

    // The letters themselves are not a word: Enter, and Space without candidates.
    type("ni");
    click("btnEnter");
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(panelShown());
    // With no engine words and no ma in the list there are no candidates, so Space sends the
    // letters.
    engine.candidates.clear();
    type("ma");
    click("btnSpace");
    tapTypeLabel();
    type("ni");
    EXPECT_EQ(panel->getInputType(), QLatin1String("english"));
    // Made up of 你 from Space, 好 from the choice, ni from Enter, ma from Space without candidates
    // and ni in English.
    EXPECT_EQ(field->text(), QStringLiteral("你好nimani"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), learnt);
}

TEST_F(Learning, NothingTypedIntoAPasswordFieldIsLearnt)
{
    start("ni=你");
    auto *password = addField<QLineEdit>();
    password->setEchoMode(QLineEdit::Password);
    focus(password);
    // Moving between these two text fields keeps Chinese on, so the word below is a chosen
    // candidate and it is the password mode that stops the learning.
    ASSERT_EQ(panel->getInputType(), QLatin1String("chinese"));
    choose("ni", QStringLiteral("泥"));
    EXPECT_EQ(password->text(), QStringLiteral("泥"));
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("<missing>"));
}

TEST_F(Learning, UnwritableUserFolderKeepsTheChangeInMemory)
{
    QFile blocker(userFolder.path() + QStringLiteral("/keyboard"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    start("ni=你");
    choose("ni", QStringLiteral("泥"));
    EXPECT_EQ(field->text(), QStringLiteral("泥"));
    // No file could be written, and both the program's list and the engine put 你 first, so 泥 in
    // front comes from memory.
    type("ni");
    EXPECT_EQ(labelTexts("labCn").first(), QStringLiteral("泥"));
}
