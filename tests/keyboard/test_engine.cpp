// The pinyin engine over the installed dictionary.
#include "keyboardfixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

TEST(PinYinGoogleClosed, CallsBeforeAnOpenDoNothing)
{
    PinYinGoogle engine;
    EXPECT_EQ(engine.select(QStringLiteral("ni")), 0);
    EXPECT_TRUE(engine.getChinese(0).isEmpty());
    EXPECT_EQ(engine.deleteSelect(1), 0);
    EXPECT_EQ(engine.getPosition(), 0);
    engine.reset();
    engine.flush();
    engine.cancel();
    engine.close();
}

namespace {
QStringList debugLines;
void keepDebugLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    debugLines.append(message);
}
} // namespace

TEST(PinYinGoogleOpen, AMissingOrBrokenDictionaryFailsAndLaterCallsAreSafe)
{
    // No dictionary of its own: the open fails as well, whatever the engine
    // package holds elsewhere.
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "missing");
        QTemporaryDir folder;
        if (broken)
            writeTextFile(folder.filePath(QStringLiteral("dict_pinyin.dat")), QByteArray());
        PinYinGoogle engine;
        debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepDebugLine);
        EXPECT_FALSE(engine.open(folder.path()));
        qInstallMessageHandler(previous);
        EXPECT_TRUE(debugLines.contains(QStringLiteral("load PinYinGoogle error")));
        EXPECT_FALSE(engine.isOpened());
        // The library crashes on these after a failed open; they must not reach it.
        EXPECT_EQ(engine.select(QStringLiteral("ni")), 0);
        EXPECT_TRUE(engine.getChinese(0).isEmpty());
        engine.flush();
        engine.close();
    }
}

TEST(PinYinGoogleOpen, TheProgramFoldersDictionaryGivesCandidatesForNi)
{
    QTemporaryDir programFolder;
    QTemporaryDir userFolder;
    // As the build and the installation lay it: a link to the engine's own.
    ASSERT_TRUE(QFile::link(PinYinGoogle::packageDictionary(), programFolder.filePath(QStringLiteral("dict_pinyin.dat"))))
        << PinYinGoogle::packageDictionary().toStdString();
    PinYinGoogle engine;
    ASSERT_TRUE(engine.open(programFolder.path(), userFolder.path()));

    const int count = engine.select(QStringLiteral("ni"));
    ASSERT_GT(count, 0);
    QStringList candidates;
    for (int i = 0; i < count && i < 50; ++i) {
        const QString candidate = engine.getChinese(i);
        EXPECT_FALSE(candidate.isEmpty()) << i;
        candidates.append(candidate);
    }
    EXPECT_TRUE(candidates.contains(QStringLiteral("你")));
    EXPECT_EQ(engine.getPosition(), 0);
    // The engine keeps its user dictionary in the user's folder.
    EXPECT_TRUE(QFile::exists(userFolder.filePath(QStringLiteral("dict_pinyin_user.dat"))));
    EXPECT_FALSE(QFile::exists(programFolder.filePath(QStringLiteral("dict_pinyin_user.dat"))));
    engine.close();
}

TEST_F(KeyboardTest, TypingNiAndTappingACandidateGivesNi)
{
    startPanel();
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));

    tapTypeLabel();
    ASSERT_EQ(panel->getInputType(), QLatin1String("chinese"));
    type("ni");
    EXPECT_EQ(label("labPinYin")->text(), QStringLiteral("ni"));
    tapCandidate(QStringLiteral("你"));
    EXPECT_EQ(field->text(), QStringLiteral("你"));
    EXPECT_TRUE(label("labPinYin")->text().isEmpty());
    EXPECT_TRUE(labelTexts("labCn").isEmpty());
    EXPECT_EQ(readTextFile(userFile("chinese_select.txt")), QByteArray("ni=你"));
}

TEST_F(KeyboardTest, QuickSwipeOverTheStripFlicksAndInsertsNothing)
{
    startPanel();
    auto *field = focusedLineEdit();
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    tapTypeLabel();
    type("ni");

    QLabel *first = candidateLabel(QStringLiteral("你"));
    ASSERT_NE(first, nullptr);
    QScrollArea *strip = panel->findChild<QScrollArea *>(QStringLiteral("scrollAreaCn"));
    ASSERT_TRUE(waitFor([strip] { return strip->horizontalScrollBar()->maximum() > 0; }));
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    // Qt's test mouse moves carry no buttons; send a drag as a finger gives it.
    for (int x = 28; x >= 0; x -= 7) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), first->mapToGlobal(QPoint(x, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &move);
    }
    QScrollBar *bar = strip->horizontalScrollBar();
    const int dragged = bar->value();
    EXPECT_GT(dragged, 0);
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(label("labPinYin")->text(), QStringLiteral("ni"));
    // The release came well within 600 ms of the press: the strip flies on.
    const int flicked = qMin(dragged + 350, bar->maximum());
    EXPECT_TRUE(waitFor([bar, flicked] { return bar->value() == flicked; }, std::chrono::seconds(3)))
        << bar->value() << " instead of " << flicked;
}
