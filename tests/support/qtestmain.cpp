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

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ZEMBRICA_TEST_GUI
    // ctest lists the cases (gtest_discover_tests) without the tests'
    // environment: without a display a widget test would not even start.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
