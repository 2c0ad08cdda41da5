// Which fields the panel follows, and with which keys.
#include "keyboardfixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <functional>

namespace {

// Checks how the panel reacts when the focus moves: whether it shows, which field it names as its
// target, which keys, size and place it gets, and what closing it or deleting the field does. Two
// tables cover the kinds of field and the order of focus and activation events, a third covers
// placement, and single tests cover the rest. A test starts the panel, adds fields to the shared
// form and moves the focus, then waits for the panel to come up before it checks more.
struct FocusCase {
    const char *name;
    std::function<QWidget *(QWidget *form)> makeField;
    bool panelShown;
    const char *inputType; // when shown
};

QWidget *lineEdit(QWidget *form) { return new QLineEdit(form); }

QWidget *readOnlyLineEdit(QWidget *form)
{
    auto *field = new QLineEdit(form);
    field->setReadOnly(true);
    return field;
}

QWidget *noInputLineEdit(QWidget *form)
{
    auto *field = new QLineEdit(form);
    // The field itself stays editable; the property alone is what has to keep the panel away.
    field->setProperty("noinput", true);
    return field;
}

// The name becomes the suffix of the test's name, so it must be unique here and made of letters,
// digits and underscores. The input type is compared only for rows that show the panel, so the
// empty strings are never read.
const FocusCase kFocusCases[] = {
    {"line_edit", lineEdit, true, "english"},
    {"text_edit", [](QWidget *form) { return new QTextEdit(form); }, true, "english"},
    {"plain_text_edit", [](QWidget *form) { return new QPlainTextEdit(form); }, true, "english"},
    {"read_only_line_edit", readOnlyLineEdit, false, ""},
    {"noinput_line_edit", noInputLineEdit, false, ""},
    {"read_only_text_edit",
     [](QWidget *form) {
         auto *field = new QTextEdit(form);
         field->setReadOnly(true);
         return field;
     },
     false, ""},
    {"combo_box_not_editable",
     [](QWidget *form) {
         auto *field = new QComboBox(form);
         field->addItems({"a", "b"});
         return field;
     },
     false, ""},
    {"combo_box_editable",
     [](QWidget *form) {
         auto *field = new QComboBox(form);
         // An editable combo box types through an inner line edit, but the test expects the combo
         // box itself as the panel's target.
         field->setEditable(true);
         return field;
     },
     true, "english"},
    {"spin_box", [](QWidget *form) { return new QSpinBox(form); }, true, "number"},
    {"double_spin_box", [](QWidget *form) { return new QDoubleSpinBox(form); }, true, "number"},
    {"number_flag_on_field",
     [](QWidget *form) {
         auto *field = new QLineEdit(form);
         field->setProperty("flag", "number");
         return field;
     },
     true, "number"},
    {"number_flag_on_grandparent",
     [](QWidget *form) {
         // The flag sits two levels above the line edit, so a lookup that stops at the field or
         // its direct parent would miss it.
         auto *outer = new QWidget(form);
         outer->setProperty("flag", "number");
         auto *inner = new QWidget(outer);
         return new QLineEdit(inner);
     },
     true, "number"},
    {"push_button",
     [](QWidget *form) {
         auto *button = new QPushButton(QStringLiteral("OK"), form);
         button->setFocusPolicy(Qt::StrongFocus);
         return button;
     },
     false, ""},
};

class FocusTable : public KeyboardTest, public ::testing::WithParamInterface<FocusCase>
{
};

} // namespace

// Each field takes the focus after a plain text field had it, so the panel
// is up first and has to hide or switch for the new field.
TEST_P(FocusTable, FollowsFocusWithTheRightKeys)
{
    startPanel();
    auto *first = addField<QLineEdit>();
    QWidget *field = GetParam().makeField(form.get());
    // The layout gets the form's direct child: the field itself, or for the nested row the outer
    // widget two levels up. A new row must sit directly in the form or exactly that deep; one
    // level of nesting would make this expression yield the form itself.
    formLayout->addWidget(field->parentWidget() == form.get() ? field : field->parentWidget()->parentWidget());
    showForm();

    focus(first);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    EXPECT_EQ(panel->getTargetWidget(), first);

    focus(field);
    // The switch to a new text field is checked at once, while hiding is waited for, because the
    // panel hides with a delay. The hidden state and the null target must hold at the same moment.
    if (GetParam().panelShown) {
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(panel->getTargetWidget(), field);
        EXPECT_EQ(panel->getInputType(), QLatin1String(GetParam().inputType));
    } else {
        EXPECT_TRUE(waitFor([this] { return !panelShown() && !panel->getTargetWidget(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, FocusTable, ::testing::ValuesIn(kFocusCases),
                         [](const ::testing::TestParamInfo<FocusCase> &info) { return std::string(info.param.name); });

namespace {

struct ActivationCase {
    const char *name;
    std::function<QWidget *(QWidget *form)> makeField;
    bool activationLate; // after the panel's delayed hide, else before it
};

const ActivationCase kActivationCases[] = {
    {"read_only_activation_early", readOnlyLineEdit, false},
    {"read_only_activation_late", readOnlyLineEdit, true},
    {"noinput_activation_early", noInputLineEdit, false},
    {"noinput_activation_late", noInputLineEdit, true},
};

class PanelActivation : public KeyboardTest, public ::testing::WithParamInterface<ActivationCase>
{
};

} // namespace

// The window system may activate the panel when it is shown (the offscreen
// platform does, queued), which takes the focus off the field. For a field
// that takes no text that activation can arrive before the panel's delayed
// hide or after it: either way the panel ends hidden with no target, and a
// press on a text field brings it back for that field.
TEST_P(PanelActivation, AFieldWithoutTextLeavesNoTargetWhicheverComesFirst)
{
    startPanel();
    auto *first = addField<QLineEdit>();
    QWidget *field = GetParam().makeField(form.get());
    formLayout->addWidget(field);
    showForm();
    focus(first);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    // The platform's own activation of the shown panel is delivered now,
    // and the form is active again: from here the test orders the events.
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(form.get());
    focus(first);
    ASSERT_EQ(panel->getTargetWidget(), first);

    focus(field);
    // Early: the activation comes straight after the focus change, with no wait between. Late: the
    // wait below has already seen the panel hidden, and the activation then meets a panel without
    // a target.
    if (!GetParam().activationLate)
        QApplication::setActiveWindow(panel);
    ASSERT_TRUE(waitFor([this] { return !panelShown() && !panel->getTargetWidget(); }));
    if (GetParam().activationLate)
        QApplication::setActiveWindow(panel);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(panel->getTargetWidget(), nullptr);

    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(panel->getTargetWidget(), first);
}

INSTANTIATE_TEST_SUITE_P(Fields, PanelActivation, ::testing::ValuesIn(kActivationCases),
                         [](const ::testing::TestParamInfo<ActivationCase> &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, NumberFieldShrinksThePanelAndATextFieldBringsLettersBack)
{
    startPanel();
    auto *spin = addField<QSpinBox>();
    auto *text = addField<QLineEdit>();
    showForm();

    focus(text);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    // Leaves English first, so that English at the end shows a reset by the new field and not just
    // the mode the panel started in.
    tapTypeLabel();
    ASSERT_EQ(panel->getInputType(), QLatin1String("chinese"));

    focus(spin);
    EXPECT_EQ(panel->getInputType(), QLatin1String("number"));
    EXPECT_EQ(panel->size(), QSize(295, 233));
    EXPECT_TRUE(panel->findChild<frmInputNumber *>()->isVisible());

    focus(text);
    EXPECT_EQ(panel->getInputType(), QLatin1String("english"));
    EXPECT_EQ(panel->size(), QSize(650, 280));
    EXPECT_FALSE(panel->findChild<frmInputNumber *>()->isVisible());
}

TEST_F(KeyboardTest, StartUpSizesGiveTheSmallNumberPad)
{
    startPanelAtProgramSizes();
    auto *spin = addField<QSpinBox>();
    showForm();

    focus(spin);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    EXPECT_EQ(panel->size(), QSize(204, 175));
    EXPECT_EQ(key("btnClose")->iconSize(), QSize(31, 29));
}

TEST_F(KeyboardTest, PanelOpensBelowTheFieldAndNeverTakesTheFocus)
{
    startPanel();
    auto *field = addField<QLineEdit>();
    showForm();

    focus(field);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    // One pixel row stays free: a field 30 high fills rows 0 to 29, and the panel's top lands on
    // row 31.
    const QPoint below = field->mapToGlobal(QPoint(0, field->height() + 1));
    EXPECT_EQ(panel->pos(), below);
    EXPECT_EQ(QApplication::focusWidget(), field);
    for (QPushButton *button : panel->findChildren<QPushButton *>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
}

TEST_F(KeyboardTest, CloseKeepsTheFieldAndAPressOnItReopens)
{
    startPanel();
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));

    // Closing hides the panel but keeps the target, unlike moving to a field without text, which
    // clears it.
    click("btnClose");
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(panel->getTargetWidget(), field);

    // The field still has the focus, so no focus change happens here: the press alone has to
    // reopen the panel.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(panelShown());
    type("ok");
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
}

TEST_F(KeyboardTest, DeletedFieldLeavesNoTarget)
{
    startPanel();
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    click("btnClose");

    // The form drops a child that is deleted directly, so the later destruction of the form does
    // not free it twice.
    delete field;
    EXPECT_EQ(panel->getTargetWidget(), nullptr);
    click("btna"); // no field: nothing happens
}

namespace {

struct PlaceCase {
    const char *name;
    const char *position;
    QPoint fieldAt; // the form's top left on the screen
    // Where the panel must stand, given the field's and the screen's rectangles.
    std::function<QPoint(const QRect &field, const QRect &screen, const QSize &panel)> expected;
};

class Placement : public KeyboardTest, public ::testing::WithParamInterface<PlaceCase>
{
};

// The coordinate 10000 asks for a far edge and is cut back to the screen in the test.
// QRect::bottom() is the last row inside: a field at 100 with height 30 has bottom 129, so bottom
// + 2 puts the panel at 131 with one free row between.
const PlaceCase kPlaceCases[] = {
    {"control_below_the_field", "control", QPoint(20, 20),
     [](const QRect &field, const QRect &, const QSize &) { return QPoint(field.left(), field.bottom() + 2); }},
    {"control_above_at_the_bottom", "control", QPoint(20, 10000),
     [](const QRect &field, const QRect &, const QSize &panel) {
         // For a field top of 500 and a panel 210 high this gives 289; the panel ends on row 498
         // and row 499 stays free.
         return QPoint(field.left(), field.top() - panel.height() - 1);
     }},
    {"control_kept_inside_the_right_edge", "control", QPoint(10000, 20),
     [](const QRect &field, const QRect &screen, const QSize &panel) {
         return QPoint(screen.right() + 1 - panel.width(), field.bottom() + 2);
     }},
    {"center", "center", QPoint(20, 20),
     [](const QRect &, const QRect &screen, const QSize &panel) {
         // The halves are cut to whole numbers separately: 800 and 451 give 400 - 225 = 175, while
         // halving the difference would give 174.
         return QPoint(screen.left() + screen.width() / 2 - panel.width() / 2,
                       screen.top() + screen.height() / 2 - panel.height() / 2);
     }},
    {"bottom", "bottom", QPoint(20, 20),
     [](const QRect &, const QRect &screen, const QSize &panel) {
         return QPoint(screen.left(), screen.bottom() + 1 - panel.height());
     }},
};

} // namespace

TEST_P(Placement, PanelStandsWhereItsPositionSays)
{
    startPanel();
    panel->setFixedSize2(450, 210);
    panel->setPosition(QLatin1String(GetParam().position));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Must match the 200 and 60 subtracted below: with a right edge of 799 the form moves to 599
    // at most.
    form->resize(200, 60);
    // Keep the form on the screen even when asked for a far corner.
    form->move(qMin(GetParam().fieldAt.x(), screen.right() - 200), qMin(GetParam().fieldAt.y(), screen.bottom() - 60));
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));

    // Measured after showing, because the layout places the field inside the form and not
    // necessarily at fieldAt.
    const QRect fieldOnScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
    EXPECT_EQ(panel->pos(), GetParam().expected(fieldOnScreen, screen, panel->size()));
}

INSTANTIATE_TEST_SUITE_P(Positions, Placement, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

