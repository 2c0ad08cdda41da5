#pragma once

// A benchmark prints a table: the libraries' own notes (x264's statistics
// when an encoder closes, FFmpeg's and Qt's messages) would land between its
// lines. Only their errors are shown, unless the run asks for everything
// with --library-log.

#include <QString>
#include <QtGlobal>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>

namespace BenchLibraryLog {

inline void quietUnlessAsked(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library-log") == 0)
            return;
    }
    av_log_set_level(AV_LOG_ERROR);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

} // namespace BenchLibraryLog
