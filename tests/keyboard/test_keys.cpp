// What the keys type into the focused field.
#include "keyboardfixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>

// Presses keys of the letter panel, the symbol pages and the number pad and checks what arrives in
// the focused field or, in only-control mode, in the receiveValue signal. The typing tests start
// the panel before the field takes the focus, then press keys by object name and read the field's
// text. Captions are checked along the way, since symbol keys type what they show. A table covers
// how Enter treats one-line and multi-line fields.
TEST_F(KeyboardTest, LettersSpaceAndDeleteReachTheField)
{
    startPanel();
    auto *field = focusedLineEdit();

    type("hi");
    click("btnSpace");
    type("yo");
    click("btnDelete");
    EXPECT_EQ(field->text(), QStringLiteral("hi y"));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(KeyboardTest, UpperCaseKeyChangesCaptionsAndTypesCapitals)
{
    startPanel();
    auto *field = focusedLineEdit();

    click("btnUpper");
    EXPECT_EQ(key("btnq")->text(), QStringLiteral("Q"));
    EXPECT_EQ(key("btnDelete")->text(), QStringLiteral("删除"));
    // Button texts double the ampersand, because a single one marks a shortcut; the key shows one.
    EXPECT_EQ(key("btnChar")->text(), QStringLiteral("&&123"));
    type("ab");
    // The key is a toggle: after the second press the c comes out small again.
    click("btnUpper");
    type("c");
    EXPECT_EQ(field->text(), QStringLiteral("ABc"));
}

TEST_F(KeyboardTest, UpperPropertyOnTheFieldGivesCapitals)
{
    startPanel();
    auto *field = addField<QLineEdit>();
    field->setProperty("upper", true);
    showForm();
    focus(field);

    type("abc");
    EXPECT_EQ(field->text(), QStringLiteral("ABC"));
}

TEST_F(KeyboardTest, SymbolPagesTypeTheirCaptions)
{
    startPanel();
    auto *field = focusedLineEdit();

    click("btnChar");
    EXPECT_EQ(panel->getInputType(), QLatin1String("char"));
    EXPECT_EQ(key("btn0")->text(), QStringLiteral("0"));
    EXPECT_EQ(key("btn25")->text(), QStringLiteral("!"));
    EXPECT_EQ(key("btnChar2")->text(), QStringLiteral("1 / 3"));
    click("btn11");
    click("btn12");

    click("btnChar2");
    EXPECT_EQ(key("btnChar2")->text(), QStringLiteral("2 / 3"));
    EXPECT_EQ(key("btn4")->text(), QStringLiteral("&&"));
    // The caption && types a single &. With the two keys of the first page and btn20 the field
    // then holds @￥&。 in the order of the presses.
    click("btn4");
    click("btn20");

    click("btnChar2");
    EXPECT_EQ(key("btnChar2")->text(), QStringLiteral("3 / 3"));
    EXPECT_EQ(key("btn14")->text(), QStringLiteral("^_^"));
    click("btn14");
    // The space is taken away again by the delete that follows, so the text ends in ^_^. The next
    // press of btnChar2 then wraps from page 3 back to page 1.
    click("btnSpace2");
    click("btnDelete2");

    click("btnChar2");
    EXPECT_EQ(key("btnChar2")->text(), QStringLiteral("1 / 3"));
    EXPECT_EQ(field->text(), QStringLiteral("@￥&。^_^"));
}

TEST_F(KeyboardTest, OutOfRangeCharTypeShowsTheThirdPage)
{
    startPanel();
    PinYinChar captions;
    captions.setBtns(panel->findChild<QWidget *>(QStringLiteral("widgetChar"))->findChildren<QPushButton *>());
    captions.setCharType(7, key("btnChar2"));
    EXPECT_EQ(key("btnChar2")->text(), QStringLiteral("3 / 3"));
    EXPECT_EQ(key("btn25")->text(), QStringLiteral("￥"));
    EXPECT_EQ(key("btnDelete2")->text(), QStringLiteral("删除"));
}

namespace {

// Three values for enterHide tell a field with the property set to false from one without it,
// where the kind of field decides.
struct EnterCase {
    const char *name;
    bool multiLine;
    int enterHide; // -1 not set, 0 false, 1 true
    bool panelHides;
};

class EnterRule : public KeyboardTest, public ::testing::WithParamInterface<EnterCase>
{
};

} // namespace

TEST_P(EnterRule, EnterReachesTheFieldAndHidesWhereAsked)
{
    startPanel();
    QWidget *field = GetParam().multiLine ? static_cast<QWidget *>(addField<QTextEdit>())
                                          : static_cast<QWidget *>(addField<QLineEdit>());
    if (GetParam().enterHide >= 0)
        field->setProperty("enterhide", GetParam().enterHide == 1);
    showForm();
    focus(field);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));

    type("a");
    // A line edit's text does not change on Enter, so its signal is counted, with the spy in place
    // before the click; a text edit shows the key as a new line.
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        QSignalSpy returns(line, &QLineEdit::returnPressed);
        click("btnEnter");
        EXPECT_EQ(returns.count(), 1);
    } else {
        click("btnEnter");
        EXPECT_EQ(static_cast<QTextEdit *>(field)->toPlainText(), QStringLiteral("a\n"));
    }
    EXPECT_EQ(panelShown(), !GetParam().panelHides);
    // The field keeps the target either way: a press on it opens the panel.
    EXPECT_EQ(panel->getTargetWidget(), field);
}

// Each kind of field appears once with its default and once with the property turning that default
// round.
INSTANTIATE_TEST_SUITE_P(Fields, EnterRule,
                         ::testing::Values(EnterCase{"line_edit_hides", false, -1, true},
                                           EnterCase{"text_edit_stays", true, -1, false},
                                           EnterCase{"line_edit_enterhide_false_stays", false, 0, false},
                                           EnterCase{"text_edit_enterhide_true_hides", true, 1, true}),
                         [](const ::testing::TestParamInfo<EnterCase> &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, NumberPadDigitsAndActionKeysReachTheField)
{
    startPanel();
    auto *field = addField<QLineEdit>();
    // A flagged line edit takes the dash and the space; a spin box would refuse them in its
    // validator.
    field->setProperty("flag", "number");
    showForm();
    focus(field);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    ASSERT_EQ(panel->getInputType(), QLatin1String("number"));

    for (const char *name : {"btn1", "btn2", "btnDot", "btn5", "btnDash", "btn9"})
        QTest::mouseClick(padKey(name), Qt::LeftButton);
    // The delete turns 12.5-9 into 12.5- and then the space and the 0 are added at the end.
    QTest::mouseClick(padKey("btnDelete"), Qt::LeftButton);
    QTest::mouseClick(padKey("btnSpace"), Qt::LeftButton);
    QTest::mouseClick(padKey("btn0"), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("12.5- 0"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    for (QPushButton *button : panel->findChild<frmInputNumber *>()->findChildren<QPushButton *>()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(button->property("noinput").toBool());
    }

    QTest::mouseClick(padKey("btnClose"), Qt::LeftButton);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(panel->getTargetWidget(), field);
}

TEST_F(KeyboardTest, NumberPadEnterSendsEnterAndHides)
{
    startPanel();
    auto *field = addField<QSpinBox>();
    showForm();
    focus(field);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    // The spin box starts at 0; with its text selected, the first digit replaces the 0 and does
    // not join it. 42 lies inside the default range of 0 to 99.
    field->selectAll();

    QTest::mouseClick(padKey("btn4"), Qt::LeftButton);
    QTest::mouseClick(padKey("btn2"), Qt::LeftButton);
    QTest::mouseClick(padKey("btnEnter"), Qt::LeftButton);
    EXPECT_EQ(field->value(), 42);
    EXPECT_FALSE(panelShown());
}

TEST_F(KeyboardTest, HeldDigitRepeatsAfterHalfASecond)
{
    startPanel();
    QPushButton *digit = padKey("btn7");
    // Reads the settings of the key and waits for no repeat; setAutoRepeat has to reach the pad
    // and the letter keys alike.
    EXPECT_TRUE(digit->autoRepeat());
    EXPECT_EQ(digit->autoRepeatDelay(), 500);
    panel->setAutoRepeat(false);
    EXPECT_FALSE(digit->autoRepeat());
    EXPECT_FALSE(key("btnq")->autoRepeat());
}

TEST_F(KeyboardTest, OnlyControlModeHandsTextOutBySignal)
{
    panel = frmInput2019::Instance();
    // Set up without startPanel, so that the mode is on before initData() runs.
    panel->setOnlyControl(true);
    panel->setUserPath(userFolder.path());
    panel->initData();
    auto *field = focusedLineEdit();
    EXPECT_FALSE(panelShown()); // it does not follow the focus
    panel->show();

    QSignalSpy values(panel, &frmInput2019::receiveValue);
    type("q");
    click("btnEnter");
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.at(0).at(0).toString(), QStringLiteral("q"));
    // Enter is handed out as a newline character, and the field stays empty though it was given
    // the focus.
    EXPECT_EQ(values.at(1).at(0).toString(), QStringLiteral("\n"));
    EXPECT_TRUE(field->text().isEmpty());
}
