#pragma once

// Runs tools/rtspcam, the test network camera, in its own process on
// 127.0.0.1 for one test, and names its address.
//
//   RtspCamProcess camera;
//   ASSERT_TRUE(camera.start({"--codec", "h265"}));
//   open(camera.url("admin:secret"));

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

class RtspCamProcess
{
public:
    ~RtspCamProcess() { stop(); }

    // Starts it with these arguments and waits for the port it listens on.
    bool start(const QStringList &arguments = {})
    {
        process_.setProgram(QStringLiteral(RTSPCAM_PATH));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(10000))
            return false;
        QByteArray output;
        while (!output.contains('\n')) {
            if (!process_.waitForReadyRead(10000))
                return false;
            output += process_.readAllStandardOutput();
        }
        const QList<QByteArray> words = output.split('\n').first().split(' ');
        port_ = words.size() == 2 && words[0] == "port" ? words[1].toInt() : 0;
        return port_ > 0;
    }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    int port() const { return port_; }
    // rtsp://[credentials@]127.0.0.1:PORT/11
    QByteArray url(const QString &credentials = QString()) const
    {
        const QString user = credentials.isEmpty() ? QString() : credentials + QLatin1Char('@');
        return (QStringLiteral("rtsp://") + user + QStringLiteral("127.0.0.1:") + QString::number(port_)
                + QStringLiteral("/11"))
            .toLatin1();
    }

private:
    QProcess process_;
    int port_ = 0;
};
