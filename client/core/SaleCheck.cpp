#include "core/SaleCheck.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

namespace {

// A whole number as the list writes it: a JSON number without a fraction, or digits in a string.
bool whole(const QJsonValue &v, qint64 *out)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.007199254740992e15)
            return false;
        *out = qint64(d);
        return true;
    }
    bool ok = false;
    if (v.isString())
        *out = v.toString().trimmed().toLongLong(&ok);
    return ok;
}

// The listed value equals the sent text: as whole numbers when both read as one, else as text.
bool same(const QJsonValue &listed, const QString &sent)
{
    qint64 a = 0;
    bool sentWhole = false;
    const qint64 b = sent.trimmed().toLongLong(&sentWhole);
    if (sentWhole)
        return whole(listed, &a) && a == b;
    return Answer::textOf(listed) == sent;
}

bool matches(const QJsonObject &t, const SentTicket &sent)
{
    qint64 gid = 0;
    bool gidOk = false;
    const qint64 sentGid = sent.gameId.trimmed().toLongLong(&gidOk);
    if (!gidOk || !whole(t.value(QStringLiteral("game_id")), &gid) || gid != sentGid)
        return false;
    qint64 total = 0;
    if (!whole(t.value(QStringLiteral("total")), &total) || total != sent.total)
        return false;
    for (int i = 0; i < sent.stakes.size(); ++i)
        if (!same(t.value(QStringLiteral("no%1").arg(i + 1)), sent.stakes.at(i)))
            return false;
    // Positions past those sent hold nothing.
    for (int i = sent.stakes.size() + 1; t.contains(QStringLiteral("no%1").arg(i)); ++i)
        if (!same(t.value(QStringLiteral("no%1").arg(i)), QStringLiteral("0")))
            return false;
    return true;
}

// The list's tickets, or nothing when the answer holds no list.
std::optional<QJsonArray> tickets(const Answer &list)
{
    if (list.kind() != Answer::Kind::Object || !list.value(QStringLiteral("tickets")).isArray())
        return std::nullopt;
    return list.array(QStringLiteral("tickets"));
}

QString knownKey(const QString &game) { return QStringLiteral("known_tickets_") + game; }

} // namespace

SentTicket SentTicket::of(const QString &game, const QString &gameId, const QVector<int> &stakes, qint64 total)
{
    SentTicket t;
    t.game = game;
    t.gameId = gameId;
    for (int s : stakes)
        t.stakes.append(QString::number(s));
    t.total = total;
    return t;
}

namespace SaleCheck {

Finding read(const Answer &list, const SentTicket &sent, const QStringList &known)
{
    Finding f;
    const std::optional<QJsonArray> all = tickets(list);
    if (!all) {
        f.why = QStringLiteral("the ticket list could not be read");
        return f;
    }
    f.listRead = true;
    QStringList found;
    for (const QJsonValue &v : *all) {
        if (!v.isObject() || !matches(v.toObject(), sent))
            continue;
        const QString id = Answer::textOf(v.toObject().value(QStringLiteral("id")));
        if (id.isEmpty()) {
            f.why = QStringLiteral("the list holds such a ticket without an id");
            return f;
        }
        if (!known.contains(id))
            found.append(id);
    }
    if (found.size() > 1) {
        f.why = QStringLiteral("the list holds %1 such tickets: ").arg(found.size()) + found.join(QLatin1Char(','));
        return f;
    }
    if (found.isEmpty()) {
        f.found = Found::NotSold;
        f.why = QStringLiteral("no such ticket in the list");
        return f;
    }
    f.found = Found::Sold;
    f.ticketId = found.first();
    f.why = QStringLiteral("the list holds it");
    return f;
}

std::optional<bool> listed(const Answer &list, const QString &ticketId)
{
    const std::optional<QJsonArray> all = tickets(list);
    if (!all)
        return std::nullopt;
    for (const QJsonValue &v : *all)
        if (v.isObject() && Answer::textOf(v.toObject().value(QStringLiteral("id"))) == ticketId)
            return true;
    return false;
}

QStringList known(const QString &game, const QString &gameId)
{
    const QString stored = StoredSettings::getString(knownKey(game));
    const qsizetype colon = stored.indexOf(QLatin1Char(':'));
    if (colon < 0 || stored.left(colon) != gameId)
        return {};
    QStringList ids;
    for (const QString &id : stored.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(QUrl::fromPercentEncoding(id.toLatin1()));
    return ids;
}

void remember(const QString &game, const QString &gameId, const QString &ticketId)
{
    QStringList ids = known(game, gameId);
    if (ticketId.isEmpty() || ids.contains(ticketId))
        return;
    ids.append(ticketId);
    QStringList encoded; // an id may hold any character; stored, it holds no comma
    for (const QString &id : ids)
        encoded.append(Protocol::encode(id));
    StoredSettings::setString(knownKey(game), gameId + QLatin1Char(':') + encoded.join(QLatin1Char(',')));
}

Settling::Settling(double sentAt) : m_sentAt(sentAt) {}

bool Settling::final() const
{
    // A frame's wait and the frame clock add up the same steps; a microsecond of rounding
    // must not cost another round.
    return FrameClock::instance()->seconds() + 1e-6 >= m_sentAt + StaticStrings::settleSeconds;
}

double Settling::next()
{
    const double wait = ++m_reads == 1 ? 5.0 : 10.0;
    const double untilSettled = m_sentAt + StaticStrings::settleSeconds - FrameClock::instance()->seconds();
    return qMax(0.0, qMin(wait, untilSettled));
}

} // namespace SaleCheck
