// Another copy of the program's document page, in a process of its own, as
// a second running copy of the program has it: the word processor opened in
// its page, with the office's user profiles in the folder given, and a line
// typed into its document. It prints "ready" then; when its standard input
// ends, its event loop ends and then its office, asking nobody, as the
// program's shutdown does (the typed line is kept in the folder given).
//
//   office_copy <bridge folder> <profiles folder> <kept documents folder>
#include "officecall.h"
#include "officeplugin.h"
#include "wpsmainwindow.h"

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication program(argc, argv);
    if (argc != 4)
        return 2;
    if (!loadOfficePlugin(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
        return 3;
    WPSMainWindow word;
    word.resize(800, 600);
    word.show();
    word.initApp();
    if (!word.hasApplication())
        return 4;
    kfc::ks_stdptr<OfficeObject> application;
    kfc::ks_stdptr<OfficeObject> selection;
    word.client()->getWpsApplication(application.put());
    officeGet(application.get(), "get_Selection", &selection);
    if (FAILED(officeCall(selection.get(), "TypeText", {KVariant::text(QStringLiteral("Typed in the other copy"))})))
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QApplication::quit();
    });
    QApplication::exec();
    endOffice(QString::fromLocal8Bit(argv[3]), std::chrono::seconds(8));
    return 0;
}
