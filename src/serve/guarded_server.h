#pragma once

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

// The listening sockets of the worker page. Each connection is watched while its requests
// arrive: one that sends more than MaxRequest bytes before an answer is answered "413" and
// closed, so that no client can make the server keep an endless request in memory (the HTTP
// library reads a whole request before it hands it on).
namespace workerpage {

inline constexpr qint64 MaxRequest = 1024 * 1024;

class GuardedServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

// The same over TLS with the shop's certificate: a connection is handed on once encrypted.
class GuardedSslServer : public QSslServer {
    Q_OBJECT
public:
    using QSslServer::QSslServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

}  // namespace workerpage
