#include "HttpFront.h"
#include "Api.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <cstdio>

namespace {
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "OTHER";
    }
}
} // namespace

bool HttpFront::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QElapsedTimer timer;
    timer.start();
    const QUrl url = request.url();
    const QByteArray method = methodName(request.method());
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    const ApiReply reply = m_api.handle(method, url.path(), query);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QJsonDocument(reply.body).toJson(QJsonDocument::Compact), "application/json",
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
    if (m_log) {
        const QByteArray line = request.remoteAddress().toString().toLatin1() + ' ' + method + ' '
            + url.path().toUtf8() + (query.isEmpty() ? QByteArray() : '?' + Query::masked(query.left(512))) + " -> "
            + QByteArray::number(reply.status) + ' '
            + reply.body.value(QStringLiteral("message")).toString().toUtf8() + ' '
            + QByteArray::number(timer.nsecsElapsed() / 1000) + " us\n";
        fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Not reached: handleRequest() answers every request itself.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
