// Test entry point: a Qt application object exists for the whole run so that
// posted events, timers and widgets work as in the program.
#include <gtest/gtest.h>

#ifdef ZEMBRICA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// The tests of a program share one process: what a test freed with
// deleteLater is freed before the next test starts, as the event loop of a
// process of its own would have at its end.
class DeferredDeletesPerTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletesPerTest);
#ifdef ZEMBRICA_TEST_GUI
    // ctest lists the cases (gtest_discover_tests) without the tests'
    // environment: without a display a widget test would not even start.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication application(argc, argv);
#ifdef ZEMBRICA_TEST_GUI
    // Carets stand still: a picture of the screen compared with what the
    // windows paint would differ whenever a caret blinked between the two
    // grabs, which a slow machine makes likely.
    QApplication::setCursorFlashTime(0);
#endif
    return RUN_ALL_TESTS();
}
