/*
 * Checks the ini-backed configuration and the log writer against real files, each test in its own
 * temporary folder. The storage tests write through one Config inside an inner scope and read
 * through a second one on the same path, so a value has to outlive the object that wrote it. Two
 * tests also change process-wide state, the application folder and the current directory, and both
 * do so before the call that depends on it.
 */
#include "apppaths.h"
#include "config.h"
#include "zembrica.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
TEST(Config, MissingKeyIsInvalidAndReadersApplyTheirDefault)
{
    QTemporaryDir folder;
    // Must come before the Config is constructed: without a path argument it takes its file from
    // this folder. The other tests pass a path and do not depend on this setting.
    AppPaths::setApplicationFolder(folder.path());
    Config config;
    EXPECT_EQ(config.path(), folder.path() + QStringLiteral("/Config.ini"));
    EXPECT_FALSE(config.Get(QStringLiteral("isMultiExe")).isValid());
    // An invalid QVariant converts to 0, so a reader that skips isValid() cannot tell a missing
    // key from a stored 0.
    EXPECT_EQ(config.Get(QStringLiteral("isMultiExe")).toInt(), 0);
    EXPECT_EQ(config.GetString(QStringLiteral("version"), QStringLiteral("2.10")), QStringLiteral("2.10"));
}

TEST(Config, ValuesSurviveAndEmptyCountsAsAbsent)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Config.ini"));
    {
        Config config(path);
        config.Set(QStringLiteral("quality"), QStringLiteral("高质量"));
        config.Set(QStringLiteral("AECLen"), QString());
    }
    Config config(path);
    EXPECT_EQ(config.Get(QStringLiteral("quality")).toString(), QStringLiteral("高质量"));
    // The key exists but holds empty text; the caller's 100 comes back, not the 0 that converting
    // the text would give.
    EXPECT_EQ(config.GetInt(QStringLiteral("AECLen"), 100), 100);
}

// The table's keys read their defaults when missing or empty, and what was
// stored otherwise; the readers that need another default get theirs.
TEST(Config, TableKeysReadTheirDefaultsWhenAbsentOrEmpty)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Config.ini"));
    {
        Config config(path);
        config.Set(QStringLiteral("fs"), QString());
        config.Set(QStringLiteral("quality"), QString());
        config.Set(QStringLiteral("fps_screen"), QStringLiteral("10"));
        config.Set(QStringLiteral("bannerText"), QStringLiteral("欢迎"));
        config.Set(QStringLiteral("videoID"), QStringLiteral("no number"));
    }
    Config config(path);
    EXPECT_EQ(config.get(ConfigKeys::version), QStringLiteral("2.10"));
    EXPECT_EQ(config.get(ConfigKeys::AECLen), 100);
    EXPECT_EQ(config.get(ConfigKeys::textColor), 1);
    EXPECT_EQ(config.get(ConfigKeys::fs), 20);
    EXPECT_EQ(config.text(ConfigKeys::fs), QStringLiteral("20"));
    EXPECT_EQ(config.get(ConfigKeys::quality), QStringLiteral("中质量"));
    // The caller's default replaces the table's even when it is itself empty, so the stored empty
    // text does not turn into 中质量 here.
    EXPECT_EQ(config.get(ConfigKeys::quality, QString()), QString());
    EXPECT_EQ(config.get(ConfigKeys::fps_screen), 10);
    EXPECT_EQ(config.get(ConfigKeys::bannerText), QStringLiteral("欢迎"));
    EXPECT_EQ(config.get(ConfigKeys::videoID), 0);
    // Text that is no number counts as absent: a plain conversion would give 0 here too, which the
    // line above could not tell apart.
    EXPECT_EQ(config.get(ConfigKeys::videoID, -1), -1);
    EXPECT_EQ(config.get(ConfigKeys::officeProtectPassword), QStringLiteral("123"));
}

TEST(Config, TableKeysAreWrittenUnderTheirNames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Config.ini"));
    {
        Config config(path);
        config.set(ConfigKeys::isInput, 1);
        config.setText(ConfigKeys::fs, QStringLiteral("25"));
        config.set(ConfigKeys::permission, QStringLiteral("主席"));
        config.set(ConfigKeys::rtspPassword, QStringLiteral("x"));
        config.remove(ConfigKeys::rtspPassword);
    }
    Config config(path);
    // Read back by literal name, so a key renamed in the table fails here instead of silently
    // losing stored settings.
    EXPECT_EQ(config.Get(QStringLiteral("isInput")).toString(), QStringLiteral("1"));
    EXPECT_EQ(config.Get(QStringLiteral("fs")).toString(), QStringLiteral("25"));
    EXPECT_EQ(config.Get(QStringLiteral("permission")).toString(), QStringLiteral("主席"));
    EXPECT_FALSE(config.Get(QStringLiteral("rtspPassword")).isValid());
}

TEST(Log, TwoCallsAppendTwoLines)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // WriteLogFile takes no path and writes to the current directory.
    QDir::setCurrent(folder.path());
    EXPECT_EQ(Zembrica::WriteLogFile(QStringLiteral("一")), QStringLiteral("ok"));
    EXPECT_EQ(Zembrica::WriteLogFile(QStringLiteral("two")), QStringLiteral("ok"));
    QFile file(folder.filePath(QStringLiteral("ZembricaLog.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QDir::setCurrent(previous);
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last newline
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  一").toUtf8()));
    // 3 bytes for "two", 2 for the spaces and 19 in front make 24; a carriage return before the
    // newline would make it 25.
    EXPECT_EQ(lines[1].size(), 19 + 2 + 3);
}
} // namespace
