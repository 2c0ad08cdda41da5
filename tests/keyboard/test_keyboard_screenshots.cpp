// Pictures of the panel over a login form, on an X server of the test's
// own: "keyboard.png" (pinyin with a candidate taken), "keyboard_more.png"
// (the candidates page) and "keyboard_number.png" (the number pad).
#include "keyboardfixture.h"
#include "onscreen.h"
#include "privatexserver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>

namespace {

// Made before the application object, which then draws on it.
const PrivateXServer xserver({"1366x768x24"});

} // namespace

TEST_F(KeyboardTest, ScreenshotOfThePanelOverAForm)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    startPanelAtProgramSizes();

    form->setWindowTitle(QStringLiteral("登录"));
    form->setGeometry(300, 150, 420, 220);
    formLayout->addWidget(new QLabel(QStringLiteral("用户名"), form.get()));
    auto *name = addField<QLineEdit>();
    formLayout->addWidget(new QLabel(QStringLiteral("密码"), form.get()));
    addField<QLineEdit>()->setEchoMode(QLineEdit::Password);
    formLayout->addWidget(new QLabel(QStringLiteral("端口"), form.get()));
    auto *port = addField<QSpinBox>();
    port->setMaximum(65535);
    // No window manager runs under Xvfb: the form is made active by hand.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    focus(name);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    tapTypeLabel();
    type("ni");
    tapCandidate(QStringLiteral("你"));
    type("hao");
    const auto grab = [this](const char *fileName) {
        const QRect area(250, 100, 620, 600);
        ASSERT_TRUE(showsOnScreen(area, {form.get(), panel})) << fileName;
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                          area.height());
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QLatin1String(fileName)));
    };
    grab("keyboard.png");

    QTest::mousePress(label("labMore"), Qt::LeftButton);
    grab("keyboard_more.png");

    focus(port);
    ASSERT_EQ(panel->getInputType(), QLatin1String("number"));
    grab("keyboard_number.png");
}
