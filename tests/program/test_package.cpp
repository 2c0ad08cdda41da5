// The Debian package, made as the README says (cpack -G DEB) and unpacked
// into a temporary root: what it installs, whether it depends on everything
// the installed program needs, and the installed program starting to its
// login dialog on the X display.
#include "programfolder.h"
#include "xdisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Started before the application object: the programs run on it.
const ProgramDisplay display;

struct Finished {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

Finished run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The package's libraries are found as on a user's machine, through the
    // program's run path: not through a library path set for a test run
    // (the sanitizer run sets one to its build).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    result.finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// The package names of a Depends field ("a (>= 1), b | c" gives a, b, c).
QSet<QString> dependencyNames(const QString &depends)
{
    QSet<QString> names;
    for (const QString &alternative : depends.split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QString name = alternative.section(QLatin1Char('('), 0, 0).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// The Debian package that holds a library file, tried as found and as its
// real path, with and without the /usr of a merged file system.
QString owningPackage(const QString &libraryPath)
{
    QStringList candidates{libraryPath, QFileInfo(libraryPath).canonicalFilePath()};
    for (const QString &path : QStringList(candidates)) {
        candidates << (path.startsWith(QLatin1String("/usr/")) ? path.mid(4) : QStringLiteral("/usr") + path);
    }
    for (const QString &path : candidates) {
        const Finished search = run(QStringLiteral("dpkg"), {QStringLiteral("-S"), path});
        if (search.finished && search.exitCode == 0)
            return search.output.section(QLatin1Char(':'), 0, 0).trimmed();
    }
    return QString();
}

// The package the fixture test "package_made" built (cpack -G DEB), unpacked
// into a temporary root for each case.
class InstalledPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir packages(QStringLiteral(ZEMBRICA_PACKAGE_DIR));
        const QStringList debs = packages.entryList({QStringLiteral("zembrica_*.deb")}, QDir::Files);
        ASSERT_EQ(debs.size(), 1) << "the package is made by the test package_made: " << debs.join(' ').toStdString();
        package_ = packages.filePath(debs.front());
        ASSERT_TRUE(work_.isValid());
        const Finished unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package_, root()});
        ASSERT_TRUE(unpack.finished && unpack.exitCode == 0) << unpack.output.toStdString();
    }

    QString root() const { return work_.filePath(QStringLiteral("root")); }
    QString installed(const QString &path) const { return root() + path; }

    QTemporaryDir work_;
    QString package_;
};

} // namespace

TEST_F(InstalledPackage, LaysTheProgramOutAsItsDataFolderExpects)
{
    const QString folder = installed(QStringLiteral("/opt/apps/zembrica"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/zembrica")).isExecutable());
    for (const char *file : {"lib/libtarvelin.so", "lib/libsherpa-onnx-c-api.so", "lib/libonnxruntime.so",
                             "files/msg.wav", "files/sound_test.wav"})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(file))) << file;

    // The sounds: 8 kHz 16-bit mono PCM behind a 44-byte header.
    for (const char *sound : {"files/msg.wav", "files/sound_test.wav"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(sound));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sound;
        const QByteArray head = file.read(44);
        ASSERT_EQ(head.size(), 44);
        EXPECT_EQ(head.mid(0, 4), QByteArray("RIFF"));
        EXPECT_EQ(head.mid(36, 4), QByteArray("data")) << sound << ": the samples do not start at byte 44";
        const auto field16 = [&head](int at) { return quint8(head[at]) | quint8(head[at + 1]) << 8; };
        EXPECT_EQ(field16(20), 1) << "PCM";
        EXPECT_EQ(field16(22), 1) << "mono";
        EXPECT_EQ(field16(24) | field16(26) << 16, 8000);
        EXPECT_EQ(field16(34), 16);
    }
}

TEST_F(InstalledPackage, DesktopEntryStartsTheInstalledProgramWithItsIcon)
{
    QSettings entry(installed(QStringLiteral("/usr/share/applications/zembrica.desktop")), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    ASSERT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    const QString exec = entry.value(QStringLiteral("Exec")).toString();
    EXPECT_TRUE(QFileInfo(installed(exec)).isExecutable()) << exec.toStdString();
    const QString icon = entry.value(QStringLiteral("Icon")).toString();
    for (const char *size : {"16x16", "32x32", "64x64"}) {
        EXPECT_TRUE(QFileInfo::exists(
            installed(QStringLiteral("/usr/share/icons/hicolor/%1/apps/%2.png").arg(QLatin1String(size), icon))))
            << size;
    }
}

// What a Debian user's tools say of the package: lintian finds no error and
// no warning (but that the program lives under /opt, its data folder's
// place), and the desktop entry is valid.
TEST_F(InstalledPackage, LintianAndDesktopFileValidateFindNothingToSay)
{
    const Finished lintian = run(QStringLiteral("lintian"),
                                 {QStringLiteral("--allow-root"), QStringLiteral("--tag-display-limit"), QStringLiteral("0"),
                                  QStringLiteral("--suppress-tags"), QStringLiteral("dir-or-file-in-opt"), package_},
                                 300000);
    ASSERT_TRUE(lintian.finished) << lintian.output.toStdString();
    QStringList complaints;
    for (const QString &line : lintian.output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            complaints << line;
    }
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output.toStdString();

    const Finished validate = run(QStringLiteral("desktop-file-validate"),
                                  {installed(QStringLiteral("/usr/share/applications/zembrica.desktop"))});
    ASSERT_TRUE(validate.finished) << validate.output.toStdString();
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << validate.output.toStdString();
}

// Every library the installed files link is either in the package or
// belongs to a package the package depends on, so that installing it with
// apt brings everything the program needs.
TEST_F(InstalledPackage, DependsOnThePackagesOfEveryLibraryItLinks)
{
    const Finished field = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package_, QStringLiteral("Depends")});
    ASSERT_TRUE(field.finished && field.exitCode == 0) << field.output.toStdString();
    const QSet<QString> depends = dependencyNames(field.output);
    EXPECT_TRUE(depends.contains(QStringLiteral("libqt5multimedia5-plugins"))) << "no audio devices without it";
    EXPECT_TRUE(depends.contains(QStringLiteral("fonts-wqy-microhei"))) << "the CJK font";

    const QString folder = installed(QStringLiteral("/opt/apps/zembrica"));
    const QString lib = folder + QStringLiteral("/lib");
    QStringList files{folder + QStringLiteral("/zembrica")};
    for (const QString &name : QDir(lib).entryList({QStringLiteral("*.so*")}, QDir::Files))
        files << lib + QLatin1Char('/') + name;
    for (const QString &file : files) {
        const Finished needed = run(QStringLiteral("objdump"), {QStringLiteral("-p"), file});
        ASSERT_TRUE(needed.finished && needed.exitCode == 0) << needed.output.toStdString();
        const Finished resolved = run(QStringLiteral("ldd"), {file});
        ASSERT_TRUE(resolved.finished && resolved.exitCode == 0) << resolved.output.toStdString();
        const QRegularExpression neededLine(QStringLiteral("^\\s*NEEDED\\s+(\\S+)$"),
                                            QRegularExpression::MultilineOption);
        for (auto match = neededLine.globalMatch(needed.output); match.hasNext();) {
            const QString name = match.next().captured(1);
            const QRegularExpression resolvedLine(
                QStringLiteral("^\\s*%1 => (\\S+)").arg(QRegularExpression::escape(name)),
                QRegularExpression::MultilineOption);
            const QString path = resolvedLine.match(resolved.output).captured(1);
            if (name.startsWith(QLatin1String("ld-linux")))
                continue; // the dynamic loader itself (libc6)
            ASSERT_FALSE(path.isEmpty()) << file.toStdString() << " needs " << name.toStdString()
                                         << ", which is not found:\n" << resolved.output.toStdString();
            if (path.startsWith(root()))
                continue; // shipped in the package
            const QString owner = owningPackage(path);
            EXPECT_TRUE(depends.contains(owner)) << file.toStdString() << " needs " << name.toStdString() << " from "
                                                 << owner.toStdString() << ", which the package does not depend on";
        }
    }
}

TEST_F(InstalledPackage, InstalledProgramStartsToItsLoginDialog)
{
    if (*ProgramFolder::notStartedInThisBuild())
        GTEST_SKIP() << ProgramFolder::notStartedInThisBuild();
    ASSERT_TRUE(display.running()) << "no X server for the program (Xvfb)";
    // Its settings are written beside it, as an installed program's are.
    ProgramFolder program(installed(QStringLiteral("/opt/apps/zembrica")));
    ASSERT_TRUE(program.start());
    const QString title = QStringLiteral("Zembrica多媒体视频会议系统V2.10");
    EXPECT_FALSE(XDisplay::waitForWindow(program.process().processId(), title, 20s).isEmpty())
        << program.output().toStdString();
    ::kill(static_cast<pid_t>(program.process().processId()), SIGTERM);
    EXPECT_TRUE(program.process().waitForFinished(5000));
    EXPECT_EQ(program.process().exitCode(), 0) << program.output().toStdString();
}
