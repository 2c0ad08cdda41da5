/*
 * Launches the mcusim program as a child process, hands it its settings through files in a
 * temporary folder and learns its port from the first line it prints. From then on action lines go
 * to the child's standard input, and what the server saw comes back through the record file
 * frames.txt. The readers and the waits go through readRecord(), which moves new lines into the
 * mutable lists, so even a const call advances recordOffset_. A successful start() has to come
 * first: it resets that state and sets the port that restart() reuses.
 */
#include "mcusimprocess.h"

#include "waitfor.h"

#include <QFile>

#ifndef MCUSIM_PATH
#error "MCUSIM_PATH must name the mcusim program"
#endif

namespace {
bool writeText(const QString &path, const QString &text)
{
    // The file closes on return, so the text is written out before start() launches the server
    // that reads it.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(text.toUtf8()) >= 0;
}
} // namespace

McuSimProcess::McuSimProcess()
{
    // Only the child's error output goes straight to the test's own; its standard output stays
    // readable here, because start() takes the port from it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

McuSimProcess::~McuSimProcess()
{
    stop();
}

QString McuSimProcess::programPath()
{
    return QStringLiteral(MCUSIM_PATH);
}

bool McuSimProcess::start(const QString &config, const QString &script, int port)
{
    // A restarted server writes its record anew.
    stop();
    // restart() passes these very members by reference, so clearing them before the assignment
    // would empty the arguments too.
    config_ = config;
    script_ = script;
    // Offset and lists are reset together: a kept offset would skip the start of the new record,
    // kept lists would mix two runs.
    recordOffset_ = 0;
    received_.clear();
    delivered_.clear();
    events_.clear();
    output_.clear();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--record"),
                          dir_.filePath(QStringLiteral("frames.txt"))};
    if (!address_.isEmpty())
        arguments << QStringLiteral("--address") << address_;
    if (!config.isEmpty()) {
        const QString path = dir_.filePath(QStringLiteral("config.txt"));
        if (!writeText(path, config)) {
            error_ = QStringLiteral("cannot write the configuration");
            return false;
        }
        arguments << QStringLiteral("--config") << path;
    }
    if (!script.isEmpty()) {
        const QString path = dir_.filePath(QStringLiteral("script.txt"));
        if (!writeText(path, script)) {
            error_ = QStringLiteral("cannot write the script");
            return false;
        }
        arguments << QStringLiteral("--script") << path;
    }
    arguments << extraArguments_;
    process_.start(programPath(), arguments);
    // This tells only that the program was launched; the loop below waits until it reports its
    // port.
    if (!process_.waitForStarted(5000)) {
        error_ = process_.errorString();
        return false;
    }
    // The line may arrive in pieces. The five seconds apply to each wait, not to the whole loop.
    while (!output_.contains('\n')) {
        if (!process_.waitForReadyRead(5000)) {
            // The reason is taken before stop(), since killing the child changes what
            // errorString() reports.
            error_ = QStringLiteral("mcusim gave no port: ") + process_.errorString();
            stop();
            return false;
        }
        output_ += process_.readAllStandardOutput();
    }
    // "listening X 40001" gives three words and port 40001; the middle word is not checked.
    const QList<QByteArray> words = output_.left(output_.indexOf('\n')).split(' ');
    if (words.size() != 3 || words[0] != "listening") {
        error_ = QStringLiteral("unexpected first line: ") + QString::fromUtf8(output_);
        stop();
        return false;
    }
    port_ = words[2].toInt();
    return port_ > 0;
}

bool McuSimProcess::restart()
{
    // port_ holds the port the server reported, so a server started with port 0 comes back on the
    // same number.
    return start(config_, script_, port_);
}

void McuSimProcess::stop()
{
    // Does nothing without a running child, so start() and the destructor can call it at any time.
    // The wait lets the old process end before a new one uses its port and record.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void McuSimProcess::command(const QString &line)
{
    process_.write((line + QLatin1Char('\n')).toUtf8());
    // Pushes the line out at once, without needing an event loop.
    process_.waitForBytesWritten(5000);
}

void McuSimProcess::sendFrame(int type, const QByteArray &payload, int connection)
{
    // Type 18 with the bytes 01 02 for connection 3 becomes "@3 send 18 0102"; connection 0 leaves
    // the prefix out and so means every connection.
    const QString prefix = connection > 0 ? QStringLiteral("@%1 ").arg(connection) : QString();
    command(prefix + QStringLiteral("send %1 %2").arg(type).arg(QString::fromLatin1(payload.toHex())));
}

void McuSimProcess::readRecord() const
{
    // Only the lines added since the last call are parsed: media tests make
    // the record large and the waits poll it often.
    QFile file(dir_.filePath(QStringLiteral("frames.txt")));
    // If the file cannot be opened yet, the lists stay as they are and the next call tries again.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(recordOffset_))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break; // still being written: read again next time
        // Counts the raw line with its newline, before trimming, so that the offset stays on a
        // line start.
        recordOffset_ += line.size();
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() < 3)
            continue;
        // The third word decides the kind: "120 1 18 2 0102" is a received frame of type 18, "130
        // 5 to 18 2 0102" a delivered one, "140 1 connect" an event.
        bool isFrame = false;
        words[2].toInt(&isFrame);
        if (isFrame && words.size() >= 4) {
            Frame frame;
            frame.ms = words[0].toLongLong();
            frame.connection = words[1].toInt();
            frame.type = words[2].toInt();
            frame.totalLength = words[3].toInt();
            if (words.size() > 4)
                frame.payload = QByteArray::fromHex(words[4]);
            received_.push_back(frame);
        } else if (words[2] == "to" && words.size() >= 5) {
            Frame frame;
            frame.ms = words[0].toLongLong();
            frame.connection = words[1].toInt();
            frame.type = words[3].toInt();
            frame.totalLength = words[4].toInt();
            if (words.size() > 5)
                frame.payload = QByteArray::fromHex(words[5]);
            delivered_.push_back(frame);
        } else if (!isFrame) {
            Event event;
            event.ms = words[0].toLongLong();
            event.connection = words[1].toInt();
            event.what = QString::fromLatin1(words.mid(2).join(' '));
            events_.push_back(event);
        }
    }
}

std::vector<McuSimProcess::Frame> McuSimProcess::frames() const
{
    readRecord();
    return received_;
}

std::vector<McuSimProcess::Frame> McuSimProcess::frames(int type) const
{
    readRecord();
    std::vector<Frame> result;
    for (const Frame &frame : received_) {
        if (frame.type == type)
            result.push_back(frame);
    }
    return result;
}

std::vector<McuSimProcess::Event> McuSimProcess::events() const
{
    readRecord();
    return events_;
}

std::vector<McuSimProcess::Frame> McuSimProcess::delivered(int type) const
{
    readRecord();
    std::vector<Frame> result;
    for (const Frame &frame : delivered_) {
        if (frame.type == type)
            result.push_back(frame);
    }
    return result;
}

bool McuSimProcess::waitForFrames(int type, int count, std::chrono::milliseconds timeout) const
{
    // Counts from the server's start, not from this call: to wait for a second frame, pass 2.
    return waitFor([&] { return static_cast<int>(frames(type).size()) >= count; }, timeout);
}

bool McuSimProcess::waitForEvent(const QString &what, int count, std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&] {
            int seen = 0;
            // Compares only the beginning, so "bad" matches "bad 7 20", while "connect" does not
            // match "disconnect".
            for (const Event &event : events())
                seen += event.what.startsWith(what) ? 1 : 0;
            return seen >= count;
        },
        timeout);
}

QString McuSimProcess::output()
{
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_);
}
