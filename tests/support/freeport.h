#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A TCP port of 127.0.0.1 that nobody listened on a moment ago. Session tests
// move the single-instance guard there so parallel tests never meet on its
// fixed port.
inline int freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
