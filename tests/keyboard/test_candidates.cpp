// Candidates of a pinyin: the user's phrases, the learnt ones, the engine's.
#include "keyboardfixture.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

// The two lists are the contents of the phrase files, one pinyin to a line with its phrases after
// the equals sign; engine is what the fake engine answers.
struct CandidateCase {
    const char *name;
    const char *userList;
    const char *selectList;
    QStringList engine;
    QString pinyin;
    int maxCount;
    QStringList expected;
};

class CandidateTable : public KeyboardTest, public ::testing::WithParamInterface<CandidateCase>
{
};

// Twelve letters is the longest pinyin that still selects; the test after the table adds a
// thirteenth.
const QString kTwelve = QStringLiteral("zhuangzhuang");

} // namespace

TEST_P(CandidateTable, BuildsTheListInOrderWithoutDuplicates)
{
    const CandidateCase &c = GetParam();
    writeTextFile(programFile("chinese_user.txt"), c.userList);
    writeTextFile(programFile("chinese_select.txt"), c.selectList);
    startPanel();
    engine.candidates = c.engine;
    useFakeEngine();
    panel->setMaxCount(c.maxCount);

    panel->pinYinHelper()->selectChinese(c.pinyin);
    EXPECT_EQ(panel->pinYinHelper()->candidates(), c.expected);
    // The strip and the more page must both show the same list as the helper holds.
    EXPECT_EQ(labelTexts("labCn"), c.expected);
    EXPECT_EQ(labelTexts("labMore"), c.expected);
}

// In the first case the user's 你 and 呢 lead, the learnt list adds 泥, and the engine adds 尼 and 逆,
// its 你 and 泥 being there already. With a maximum of 2, the user's three phrases keep the last
// two, and neither the learnt 拟 nor the engine's 逆 gets in.
INSTANTIATE_TEST_SUITE_P(
    Lists, CandidateTable,
    ::testing::Values(
        CandidateCase{"user_then_learnt_then_engine", "ni=你,呢\n", "ni=泥,你\n",
                      {"你", "尼", "泥", "逆"}, "ni", 256, {"你", "呢", "泥", "尼", "逆"}},
        CandidateCase{"empty_pieces_skipped", "ni=你,,呢,\n", "ni=,泥\n", {}, "ni", 256, {"你", "呢", "泥"}},
        CandidateCase{"other_pinyin_ignored", "nihao=你好\n", "nia=?\n", {"呢"}, "ni", 256, {"呢"}},
        CandidateCase{"full_after_user_phrases", "ni=你,呢,泥\n", "ni=拟\n", {"逆"}, "ni", 2, {"呢", "泥"}},
        CandidateCase{"first_key_wins", "ni=你\nni=呢\n", "", {}, "ni", 256, {"你"}},
        CandidateCase{"twelve_letters_still_select", "", "", {"状状"}, kTwelve, 256, {"状状"}}),
    [](const ::testing::TestParamInfo<CandidateCase> &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, ThirteenLettersSelectNothingAndKeepTheLabels)
{
    startPanel();
    engine.candidates = QStringList{"状"};
    useFakeEngine();

    panel->pinYinHelper()->selectChinese(QStringLiteral("zhuang"));
    ASSERT_EQ(labelTexts("labCn"), QStringList{"状"});
    panel->pinYinHelper()->selectChinese(QStringLiteral("zhuangzhuangz"));
    EXPECT_EQ(panel->pinYinHelper()->getCount(), 0);
    // The engine saw only the first pinyin, so the overlong one was turned away before the lookup,
    // and the labels still show the earlier answer.
    EXPECT_EQ(engine.asked, QStringList{"zhuang"});
    EXPECT_EQ(labelTexts("labCn"), QStringList{"状"});
}

TEST_F(KeyboardTest, TraditionalModeConvertsShownAndInsertedText)
{
    // The traditional character is on the left and the simplified one on the right, so the
    // engine's 国 is shown as 國.
    writeTextFile(programFile("chinese_fanti.txt"), "國=国\n");
    startPanel();
    engine.candidates = QStringList{"中国"};
    useFakeEngine();
    auto *field = focusedLineEdit();

    tapTypeLabel();
    click("btnType");
    EXPECT_EQ(key("btnType")->text(), QStringLiteral("繁"));
    type("zg");
    EXPECT_EQ(labelTexts("labCn"), QStringList{"中國"});
    tapCandidate(QStringLiteral("中國"));
    EXPECT_EQ(field->text(), QStringLiteral("中國"));

    click("btnType");
    EXPECT_EQ(key("btnType")->text(), QStringLiteral("简"));
    // The same letters as before, because a learnt phrase is found under the pinyin it was chosen
    // for. The fake engine would answer to others just as well.
    type("zg");
    // The phrase learnt a moment ago comes first, as it was inserted.
    EXPECT_EQ(labelTexts("labCn"), (QStringList{"中國", "中国"}));
}

TEST_F(KeyboardTest, SpaceTakesTheFirstCandidateOrTheLetters)
{
    startPanel();
    engine.candidates = QStringList{"你", "尼"};
    useFakeEngine();
    auto *field = focusedLineEdit();
    tapTypeLabel();

    type("ni");
    EXPECT_EQ(label("labPinYin")->text(), QStringLiteral("ni"));
    click("btnSpace");
    EXPECT_EQ(field->text(), QStringLiteral("你"));
    EXPECT_TRUE(label("labPinYin")->text().isEmpty());

    // With the engine silent, the letters come out only if nothing was learnt for ni. So taking 你
    // with the space key must not store it, unlike the tapped candidate in the test above.
    engine.candidates.clear();
    type("ni");
    click("btnSpace");
    EXPECT_EQ(field->text(), QStringLiteral("你ni"));
}

TEST_F(KeyboardTest, EnterInChineseTypesTheLettersThenEnter)
{
    startPanel();
    engine.candidates = QStringList{"你"};
    useFakeEngine();
    auto *field = addField<QLineEdit>();
    field->setProperty("enterhide", false);
    showForm();
    focus(field);
    tapTypeLabel();

    type("ni");
    // The spy starts after the letters, so the one signal it counts belongs to the Enter key,
    // which both inserts the pinyin and is passed on to the field.
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    click("btnEnter");
    EXPECT_EQ(field->text(), QStringLiteral("ni"));
    EXPECT_EQ(returns.count(), 1);
}

TEST_F(KeyboardTest, DeleteInChineseShortensThePinyinFirst)
{
    startPanel();
    engine.candidates = QStringList{"你"};
    useFakeEngine();
    auto *field = addField<QLineEdit>();
    field->setText(QStringLiteral("x"));
    showForm();
    focus(field);
    tapTypeLabel();

    type("ni");
    click("btnDelete");
    EXPECT_EQ(label("labPinYin")->text(), QStringLiteral("n"));
    // The letters typed were n and then i, so n can be the last query only if the shortened pinyin
    // was looked up again.
    EXPECT_EQ(engine.asked.last(), QStringLiteral("n"));
    // This one empties the pinyin and the next, with none left, deletes the x from the field.
    click("btnDelete");
    click("btnDelete");
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(KeyboardTest, CapitalsInChineseTypeLettersAndBuildNoPinyin)
{
    startPanel();
    engine.candidates = QStringList{"你"};
    useFakeEngine();
    auto *field = focusedLineEdit();
    tapTypeLabel();

    click("btnUpper");
    // The key is still found as btnn, since its object name stays in lower case when it types a
    // capital.
    type("n");
    EXPECT_EQ(field->text(), QStringLiteral("N"));
    EXPECT_TRUE(label("labPinYin")->text().isEmpty());
}

TEST_F(KeyboardTest, MorePageOpensWithCandidatesAndClosesOnChoice)
{
    startPanel();
    // The program's sizes: the more page must scroll its rows, not squeeze them.
    panel->setFixedSize2(450, 210);
    panel->setTopHeight(60);
    // At eight to a row, 48 candidates make six rows of 44 pixels, 264 in all, which is more than
    // the panel's whole height of 210.
    for (int i = 0; i < 48; ++i)
        engine.candidates.append(QString(QChar(0x4E00 + i)));
    useFakeEngine();
    auto *field = focusedLineEdit();
    tapTypeLabel();
    type("y");

    QWidget *morePage = panel->findChild<QWidget *>(QStringLiteral("widgetChinese"));
    // The press alone has to open the page; no release is sent.
    QTest::mousePress(label("labMore"), Qt::LeftButton);
    ASSERT_TRUE(morePage->isVisible());
    QList<QLabel *> moreLabels;
    for (QLabel *lab : panel->findChildren<QLabel *>()) {
        if (lab->property("labMore").toBool())
            moreLabels.append(lab);
    }
    for (QLabel *lab : moreLabels)
        EXPECT_EQ(lab->height(), 44);
    // Eight to a row, and the rows do not overlap.
    EXPECT_TRUE(waitFor([&] { return moreLabels.at(8)->y() >= moreLabels.at(0)->y() + 44; }));
    // Compared after the wait above, when the layout has placed the rows: label 7 ends the first
    // row and label 8 starts the second.
    EXPECT_EQ(moreLabels.at(7)->y(), moreLabels.at(0)->y());

    QLabel *choice = nullptr;
    for (QLabel *lab : panel->findChildren<QLabel *>()) {
        if (lab->property("labMore").toBool() && lab->text() == QString(QChar(0x4E03)))
            choice = lab;
    }
    ASSERT_NE(choice, nullptr);
    QTest::mousePress(choice, Qt::LeftButton);
    QTest::mouseRelease(choice, Qt::LeftButton);
    EXPECT_EQ(field->text(), QString(QChar(0x4E03)));
    EXPECT_FALSE(morePage->isVisible());
    EXPECT_TRUE(panel->findChild<QWidget *>(QStringLiteral("widgetLetter"))->isVisible());
}

namespace {

struct PagingCase {
    const char *name;
    QString pinyin;
    int candidates;
    // The steps run from left to right after the pinyin has been selected; an empty string checks
    // the first page.
    const char *steps; // n = showNext, p = showPrevious
    QStringList shown;
};

class PagingTable : public KeyboardTest, public ::testing::WithParamInterface<PagingCase>
{
};

// Numbers start at 1 on each page, since they are the digits that pick a candidate: c5 and c6
// alone on a page read "1. c5" and "2. c6".
QStringList numbered(std::initializer_list<const char *> words)
{
    QStringList texts;
    int number = 1;
    for (const char *word : words)
        texts.append(QStringLiteral("%1. %2").arg(number++).arg(QString::fromUtf8(word)));
    return texts;
}

} // namespace

TEST_P(PagingTable, PhysicalKeyboardStripPages)
{
    const PagingCase &c = GetParam();
    startPanel();
    panel->setUseHardKeyBoard(true);
    for (int i = 0; i < c.candidates; ++i)
        engine.candidates.append(QStringLiteral("c%1").arg(i + 1));
    useFakeEngine();

    PinYinHelper *helper = panel->pinYinHelper();
    helper->selectChinese(c.pinyin);
    for (const char *step = c.steps; *step; ++step) {
        if (*step == 'n')
            helper->showNext();
        else
            helper->showPrevious();
    }
    // labelTexts() leaves out empty labels, so a short page is compared by its filled ones alone.
    EXPECT_EQ(labelTexts("labCh"), c.shown);
}

// The page size falls as the pinyin grows: five for two letters, four for three, one for nine.
// With 12 candidates for ni the pages start at c1, c6 and c11, and going back from the last must
// step by a full five to c6, not by the two shown there.
INSTANTIATE_TEST_SUITE_P(
    Pages, PagingTable,
    ::testing::Values(
        PagingCase{"three_letters_show_four", "nih", 6, "", numbered({"c1", "c2", "c3", "c4"})},
        PagingCase{"next_shows_the_rest_numbered_from_one", "nih", 6, "n", numbered({"c5", "c6"})},
        PagingCase{"previous_returns_to_the_first_page", "nih", 6, "np", numbered({"c1", "c2", "c3", "c4"})},
        PagingCase{"short_last_page_alone", "ni", 6, "n", numbered({"c6"})},
        PagingCase{"next_past_the_end_stays", "ni", 6, "nn", numbered({"c6"})},
        PagingCase{"previous_from_short_last_page", "ni", 12, "nnp", numbered({"c6", "c7", "c8", "c9", "c10"})},
        PagingCase{"previous_from_full_page", "ni", 15, "nnp", numbered({"c6", "c7", "c8", "c9", "c10"})},
        PagingCase{"nine_letters_show_one", "zhuangzhu", 3, "", numbered({"c1"})}),
    [](const ::testing::TestParamInfo<PagingCase> &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, PhysicalKeyboardDigitTakesTheNumberedCandidate)
{
    startPanel();
    panel->setUseHardKeyBoard(true);
    engine.candidates = QStringList{"你", "呢", "泥", "尼", "拟", "逆"};
    useFakeEngine();
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    tapTypeLabel();

    // The keys are sent to the field, but the panel takes them for the pinyin, so the field must
    // stay empty until a candidate is chosen.
    QTest::keyClicks(field, QStringLiteral("ni"));
    EXPECT_EQ(label("labPinYin")->text(), QStringLiteral("ni"));
    EXPECT_TRUE(field->text().isEmpty());
    // Two letters show five of the six candidates, so the next page holds 逆 alone, numbered 1. The
    // minus key goes back to the first page, where 2 is 呢.
    QTest::keyClick(field, '+');
    EXPECT_EQ(labelTexts("labCh"), numbered({"逆"}));
    QTest::keyClick(field, '-');
    QTest::keyClick(field, '2');
    EXPECT_EQ(field->text(), QStringLiteral("呢"));

    // Enter with a single letter typed keeps it as a letter.
    QTest::keyClicks(field, QStringLiteral("a"));
    // The fake engine has candidates for this letter too, so Enter must pass them over, where the
    // space key would take the first.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("呢a"));
}
