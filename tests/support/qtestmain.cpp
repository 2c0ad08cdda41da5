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
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
