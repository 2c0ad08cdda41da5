// The colour styles and the settings that shape the panel.
#include "keyboardfixture.h"

namespace {

// Compares the panel's style sheet with one built here from a table of colours, and checks the
// settings that change icons, candidate labels, size and dragging. The style test sets a style by
// name, compares the whole sheet, turns on touch mode and compares again. The other tests change
// settings on a started panel and read back a label, size or position. Where the arrow icon or the
// size is checked, setInputType is called first, as the step after which the new value is
// expected.
struct StyleCase {
    const char *name;
    const char *background;
    const char *text;
    const char *key;
    const char *pressed;
    const char *pressedText;
    const char *label;
    const char *labelText;
    const char *iconColor;
};

class StyleTable : public KeyboardTest, public ::testing::WithParamInterface<StyleCase>
{
};

// Must give the same text as the panel, character for character, including the order of the rules.
// With onlyTouch the hover selectors fall away.
QString expectedSheet(const StyleCase &c, bool onlyTouch)
{
    QString sheet = QStringLiteral(
        "QScrollArea{border:none;background:rgba(255,255,255,0);}QWidget#widgetCn,QWidget#widgetMore{background:rgba(0,0,0,0);}");
    sheet += QStringLiteral("QWidget#widgetTop,QWidget#widgetLetter,QWidget#widgetChar{background-color:%1;}").arg(c.background);
    sheet += QStringLiteral("QWidget#widgetChinese,QWidget#widgetNumber{background-color:%1;}").arg(c.background);
    sheet += QStringLiteral("#labType,#labType2,QPushButton{border-width:0px;border-radius:3px;color:%1;}").arg(c.text);
    sheet += QStringLiteral("#labType,#labType2,QPushButton{padding:0px;background-color:%1;}").arg(c.key);
    const char *hover = onlyTouch ? "" : ",QPushButton:hover";
    // One arg() call puts in the three values, %1 being the extra selector. For black this gives
    // QPushButton:pressed,QPushButton:hover{background-color:#24B1DF;color:#F3F3F3;} and with
    // onlyTouch the selector is QPushButton:pressed alone.
    sheet += QStringLiteral("QPushButton:pressed%1{background-color:%2;color:%3;}").arg(hover, c.pressed, c.pressedText);
    const char *labelHover = onlyTouch ? "" : ",QLabel:hover";
    sheet += QStringLiteral("QLabel:pressed%1{background-color:%2;color:%3;}").arg(labelHover, c.label, c.labelText);
    sheet += QStringLiteral("QLabel{padding:0px 5px 0px 5px;border-width:0px;border-radius:3px;color:%1;background:none;}")
                 .arg(c.text);
    sheet += QStringLiteral("QLabel:disabled{background:none;}");
    return sheet;
}

} // namespace

TEST_P(StyleTable, StyleSheetCarriesTheStylesColours)
{
    const StyleCase &c = GetParam();
    startPanel();
    panel->setStyleName(QString::fromLatin1(c.name));
    EXPECT_EQ(panel->styleSheet(), expectedSheet(c, false));
    panel->setOnlyTouch(true);
    EXPECT_EQ(panel->styleSheet(), expectedSheet(c, true));

    // The arrow of the more page uses the style's icon colour.
    panel->setInputType(QStringLiteral("chinese"));
    const QPixmap arrow = label("labMore")->pixmap(Qt::ReturnByValue);
    const QPixmap expected(QStringLiteral(":/image/btn_down_%1.png").arg(c.iconColor));
    // A resource that fails to load gives a null pixmap, and two null images compare equal, so
    // without this the test could pass with no arrow at all.
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(arrow.toImage(), expected.toImage());
    EXPECT_TRUE(label("labType")->text().contains(QLatin1String(c.pressed)));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, StyleTable,
    ::testing::Values(
        StyleCase{"black", "#191919", "#F3F3F3", "#313131", "#24B1DF", "#F3F3F3", "#F95717", "#F3F3F3", "white"},
        StyleCase{"blue", "#377FC9", "#F3F3F3", "#4189D3", "#386487", "#F3F3F3", "#386487", "#F3F3F3", "white"},
        StyleCase{"gray", "#989898", "#FFFFFF", "#A2A2A2", "#333333", "#F3F3F3", "#2E2E2E", "#F3F3F3", "white"},
        StyleCase{"brown", "#667481", "#F3F3F3", "#566373", "#4189D3", "#F3F3F3", "#4189D3", "#F3F3F3", "white"},
        StyleCase{"silvery", "#868690", "#000002", "#C3C2C7", "#F0F0F0", "#000002", "#F0F0F0", "#000002", "black"}),
    [](const ::testing::TestParamInfo<StyleCase> &info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, UnknownStyleKeepsTheSheetWithWhiteIcons)
{
    startPanel();
    // Starts from the style with black icons, so that white ones afterwards are a real change; the
    // sheet of silvery stays.
    panel->setStyleName(QStringLiteral("silvery"));
    const QString sheet = panel->styleSheet();
    panel->setStyleName(QStringLiteral("white"));
    EXPECT_EQ(panel->styleSheet(), sheet);
    panel->setInputType(QStringLiteral("english"));
    const QPixmap expected(QStringLiteral(":/image/btn_down_white.png"));
    EXPECT_EQ(label("labMore")->pixmap(Qt::ReturnByValue).toImage(), expected.toImage());
}

TEST_F(KeyboardTest, TypeLabelDrawsTheActiveLanguageInThePressColour)
{
    startPanel();
    // The slash goes with the inactive language, so it changes sides when the language does.
    EXPECT_EQ(label("labType")->text(),
              QStringLiteral("<font color='#F3F3F3'>中/</font><font color='#24B1DF' size='4'>英</font>"));
    panel->setInputType(QStringLiteral("chinese"));
    EXPECT_EQ(label("labType")->text(),
              QStringLiteral("<font color='#24B1DF' size='4'>中</font><font color='#F3F3F3'>/英</font>"));
}

TEST_F(KeyboardTest, EmptyCandidateLabelsFollowHideLabelNoText)
{
    startPanel();
    const auto visibleLabels = [this](const char *property) {
        int visible = 0;
        for (QLabel *lab : panel->findChildren<QLabel *>()) {
            // isHidden() tells about the label's own state; isVisible() would also be false
            // whenever the panel around it is not shown.
            if (lab->property(property).toBool() && !lab->isHidden())
                ++visible;
        }
        return visible;
    };
    EXPECT_EQ(visibleLabels("labCn"), 0);
    panel->setHideLabelNoText(false);
    EXPECT_EQ(visibleLabels("labCn"), 256);
    EXPECT_EQ(visibleLabels("labMore"), 256);
    panel->setHideLabelNoText(true);
    EXPECT_EQ(visibleLabels("labCn"), 0);
}

TEST_F(KeyboardTest, BottomPositionKeepsTheSizeForTheNumberPad)
{
    startPanel();
    panel->setPosition(QStringLiteral("bottom"));
    panel->setInputType(QStringLiteral("number"));
    EXPECT_EQ(panel->size(), QSize(650, 280));
    panel->setPosition(QStringLiteral("control"));
    // The type is already number; the call is repeated so that the size is set for the new
    // position.
    panel->setInputType(QStringLiteral("number"));
    EXPECT_EQ(panel->size(), QSize(295, 233));
}

TEST_F(KeyboardTest, DraggingTheBackgroundMovesThePanelExceptAtTheBottom)
{
    startPanel();
    panel->move(200, 200);
    panel->show();
    QWidget *background = panel->findChild<QWidget *>(QStringLiteral("widgetLetter"));
    // Presses at (2, 2) and moves to (42, 32): an offset of 40 and 30, which takes the panel from
    // 200, 200 to 240, 230.
    const auto drag = [&] {
        QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // Built by hand so that it carries the left button as held, while the button that caused
        // the event is none, as Qt has it for moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(42, 32), background->mapToGlobal(QPoint(42, 32)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(background, &move);
        QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, QPoint(42, 32));
    };
    drag();
    EXPECT_EQ(panel->pos(), QPoint(240, 230));

    panel->setPosition(QStringLiteral("bottom"));
    // The same drag would end at 280, 260 if the bottom position still let the panel move.
    drag();
    EXPECT_EQ(panel->pos(), QPoint(240, 230));
}
