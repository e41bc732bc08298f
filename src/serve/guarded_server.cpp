#include "serve/guarded_server.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace workerpage {

namespace {

QByteArray tooLarge() {
    const QByteArray text = QStringLiteral("Слишком большой запрос.").toUtf8();
    return QByteArrayLiteral(
               "HTTP/1.1 413 Payload Too Large\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n"
               "Content-Security-Policy: default-src 'none'\r\n"
               "X-Frame-Options: DENY\r\n"
               "Cache-Control: no-store\r\n"
               "Connection: close\r\n"
               "Content-Length: ") +
           QByteArray::number(text.size()) + "\r\n\r\n" + text;
}

// Counts what arrives before the library reads it (this is connected first); an answer
// written starts the count of the next request. A request past the bound is answered at once;
// what it still sends is read here and dropped, so that the client, done sending, reads the
// answer; the connection ends a few seconds later whatever the client does.
void watch(QTcpSocket *s) {
    QObject::connect(s, &QIODevice::readyRead, s, [s] {
        if (s->property("tabel_refused").toBool()) {
            s->readAll();
            return;
        }
        const qint64 in = s->property("tabel_in").toLongLong() + s->bytesAvailable();
        s->setProperty("tabel_in", in);
        if (in > MaxRequest) {
            s->setProperty("tabel_refused", true);
            s->readAll();
            s->write(tooLarge());
            QTimer::singleShot(5000, s, [s] { s->abort(); });
        }
    });
    QObject::connect(s, &QIODevice::bytesWritten, s, [s] {
        if (!s->property("tabel_refused").toBool())
            s->setProperty("tabel_in", 0);
    });
}

}  // namespace

void GuardedServer::incomingConnection(qintptr descriptor) {
    auto *s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(descriptor)) {
        delete s;
        return;
    }
    watch(s);
    addPendingConnection(s);
}

void GuardedSslServer::incomingConnection(qintptr descriptor) {
    auto *s = new QSslSocket(this);
    s->setSslConfiguration(sslConfiguration());
    if (!s->setSocketDescriptor(descriptor)) {
        delete s;
        return;
    }
    watch(s);
    connect(s, &QSslSocket::encrypted, this, [this, s] { addPendingConnection(s); });
    // A client that never finishes the handshake is not kept.
    connect(s, &QAbstractSocket::disconnected, s, [s] {
        if (!s->isEncrypted())
            s->deleteLater();
    });
    s->startServerEncryption();
}

}  // namespace workerpage
