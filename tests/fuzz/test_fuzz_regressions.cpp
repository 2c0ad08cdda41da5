// Replays the fuzzer's seed corpus and every input it once failed on.
#include "dispatchharness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Files come in name order, so that runs replay them in the same sequence; a folder that does not
// exist gives an empty list.
QStringList inputsIn(const QString &folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

TEST(FuzzRegressions, EveryStoredInputRunsThroughTheDispatcher)
{
    dispatchfuzz::initialise();
    const QStringList paths = inputsIn(QStringLiteral(ZEMBRICA_FUZZ_DIR "/corpus"))
                              + inputsIn(QStringLiteral(ZEMBRICA_FUZZ_DIR "/regressions"));
    // Without this check, two missing or empty folders would leave the loop nothing to do and the
    // test would pass.
    ASSERT_FALSE(paths.isEmpty());
    for (const QString &path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray input = file.readAll();
        // Names the stored input in a failure reported while it runs.
        SCOPED_TRACE(path.toStdString());
        dispatchfuzz::runInput(reinterpret_cast<const std::uint8_t *>(input.constData()),
                               static_cast<std::size_t>(input.size()));
    }
}

} // namespace
