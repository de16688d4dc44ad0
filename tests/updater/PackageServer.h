#pragma once
// A loopback HTTP server in the test's own event loop that serves update packages.
// A route can send no length (the body ends when the connection closes), can stop
// after a number of body bytes until release() sends the rest, and can send its body
// in small pieces at intervals. Unknown paths get 404; dropAll() breaks off every
// connection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QMetaType>

class PackageServer : public QObject
{
public:
    struct Route
    {
        QByteArray body;
        bool sendLength = true;
        qint64 holdAfter = -1;  // body bytes sent before waiting for release(); -1 sends all
        int pieceSize = 0;      // with pieceIntervalMs, the body goes out piece by piece
        int pieceIntervalMs = 0;
    };

    PackageServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    bool listen() { return server.listen(QHostAddress::LocalHost); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    void setRoute(const QString& path, const Route& route) { routes.insert(path.toUtf8(), route); }
    int requestCount() const { return requests; }

    void release()
    {
        for (const Held& held : std::as_const(heldReplies)) {
            if (!held.socket)
                continue;
            held.socket->write(held.rest);
            held.socket->disconnectFromHost();
        }
        heldReplies.clear();
    }

    void dropAll()
    {
        const auto connections = findChildren<QTcpSocket*>();
        for (QTcpSocket* socket : connections)
            socket->abort();
    }

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };

    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        ++requests;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.value(1);
        pending.remove(socket);
        if (!routes.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
                          "not found");
            socket->disconnectFromHost();
            return;
        }
        const Route route = routes.value(path);
        QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n";
        if (route.sendLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        socket->write(head + "\r\n");
        if (route.pieceSize > 0) {
            sendInPieces(socket, route.body, route.pieceSize, route.pieceIntervalMs);
            return;
        }
        if (route.holdAfter < 0) {
            socket->write(route.body);
            socket->disconnectFromHost();
            return;
        }
        // The last kilobyte before the hold comes a little later: the network stack reports
        // progress at most every 100 ms, and so reports exactly the held amount.
        const qint64 lateStart = qMax<qint64>(0, route.holdAfter - 1024);
        socket->write(route.body.left(lateStart));
        const QByteArray late = route.body.mid(lateStart, route.holdAfter - lateStart);
        QTimer::singleShot(1000, socket, [socket, late] { socket->write(late); });
        heldReplies.append({socket, route.body.mid(route.holdAfter)});
    }

    void sendInPieces(QTcpSocket* socket, const QByteArray& rest, int pieceSize, int intervalMs)
    {
        socket->write(rest.left(pieceSize));
        if (rest.size() <= pieceSize) {
            socket->disconnectFromHost();
            return;
        }
        const QByteArray later = rest.mid(pieceSize);
        QTimer::singleShot(intervalMs, socket, [this, socket, later, pieceSize, intervalMs] {
            sendInPieces(socket, later, pieceSize, intervalMs);
        });
    }

    QTcpServer server;
    QHash<QByteArray, Route> routes;
    QHash<QTcpSocket*, QByteArray> pending;
    QList<Held> heldReplies;
    int requests = 0;
};

Q_DECLARE_METATYPE(PackageServer::Route)
