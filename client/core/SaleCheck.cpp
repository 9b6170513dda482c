/*
 * Tells from a ticket list whether a sent purchase became a ticket, and keeps purchases and
 * cancellations that are still open in StoredSettings as JSON arrays. read() looks for a ticket
 * that agrees with the sent one and whose id is not among the known ones, which remember() stores
 * and known() returns. Settling gives the waits between reads of the list and tells when the
 * settling time is over. Stored open entries are read through sweep(), which drops those that
 * cannot be read and writes the rest back.
 */
#include "core/SaleCheck.h"
#include "core/FrameClock.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include "core/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <limits>

namespace {

// A whole number as the list writes it: a JSON number without a fraction, or digits in a string.
bool whole(const QJsonValue &v, qint64 *out)
{
    // Past 2^53 a double skips whole numbers, so such a value could stand for a neighbour and is
    // refused, as are 2.5 and infinity.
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
    // A sent "5" matches a listed 5, "5" or "05". Once the sent text is a number, a listed value
    // that is none fails and is not compared as text.
    if (sentWhole)
        return whole(listed, &a) && a == b;
    return Answer::textOf(listed) == sent;
}

// Ticket ids play no part here; read() sorts out the known ones. A missing or non-numeric game_id
// or total is a mismatch, and a sent game id that is no number matches no ticket.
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
    // stakes counts from 0 and the list's fields from no1, so stakes.at(0) is compared with no1.
    // Two stakes sent still match a ticket with no3 = 0, but not one with no3 = 5.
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

std::function<qint64()> g_wallClock;

const QString kSalesKey = QStringLiteral("unsettled_sales");
const QString kCancellationsKey = QStringLiteral("unsettled_cancellations");

// Sales are the board's to tell of, cancellations the history's.
auto logOf(const QString &key)
{
    return [key]() -> const QLoggingCategory & { return key == kSalesKey ? lcBoard() : lcHistory(); };
}

// The entries stored under key. Text that is no JSON array is dropped as a whole.
QJsonArray storedEntries(const QString &key)
{
    const QString text = StoredSettings::getString(key);
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) {
        const auto log = logOf(key);
        qCWarning(log()).noquote() << "stored" << key << "unreadable; dropped:" << text.left(200);
        StoredSettings::setString(key, QString());
        return {};
    }
    return doc.array();
}

void storeEntries(const QString &key, const QJsonArray &entries)
{
    // No entries are stored as empty text, which storedEntries() takes as an empty list without a
    // warning.
    StoredSettings::setString(key, entries.isEmpty() ? QString()
                                                     : QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
}

QString textField(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Works on entries that saleOf() or cancellationOf() refuses, which lets sweep() tell whose broken
// entry it drops.
bool names(const QJsonValue &entry, const QString &game, const QString &agent)
{
    return entry.isObject() && textField(entry.toObject(), "game") == game && textField(entry.toObject(), "agent") == agent;
}

// All or nothing: one bad field makes the whole entry unreadable, so a purchase is not checked
// against half of its data. An empty gameid passes, an absent one does not.
std::optional<UnsettledSale> saleOf(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject o = entry.toObject();
    UnsettledSale s;
    s.agent = textField(o, "agent");
    s.game = textField(o, "game");
    if (s.agent.isEmpty() || s.game.isEmpty() || !o.value(QStringLiteral("gameid")).isString()
        || !o.value(QStringLiteral("stakes")).isArray() || !o.value(QStringLiteral("known")).isArray())
        return std::nullopt;
    s.gameId = textField(o, "gameid");
    qint64 sum = 0;
    for (const QJsonValue &v : o.value(QStringLiteral("stakes")).toArray()) {
        qint64 stake = 0;
        if (!v.isDouble() || !whole(v, &stake) || stake < 0 || stake > std::numeric_limits<int>::max())
            return std::nullopt;
        s.stakes.append(int(stake));
        // Summed in 64 bits, since stakes that each fit an int can together exceed it. Stakes 5,
        // 0, 2 need a stored total of 7; 8 makes the entry unreadable.
        sum += stake;
    }
    for (const QJsonValue &v : o.value(QStringLiteral("known")).toArray()) {
        if (!v.isString())
            return std::nullopt;
        s.known.append(v.toString());
    }
    const QJsonValue total = o.value(QStringLiteral("total")), sentAt = o.value(QStringLiteral("sent_at"));
    if (s.stakes.isEmpty() || !total.isDouble() || !whole(total, &s.total) || s.total != sum
        || s.total > std::numeric_limits<int>::max() || !sentAt.isDouble() || !whole(sentAt, &s.sentAtMs))
        return std::nullopt;
    return s;
}

// The field names and types here are those saleOf() demands; a change on one side only makes
// sweep() drop the stored sales.
QJsonObject entryOf(const UnsettledSale &s)
{
    QJsonArray stakes, known;
    for (int v : s.stakes)
        stakes.append(v);
    for (const QString &id : s.known)
        known.append(id);
    return {{"agent", s.agent}, {"game", s.game}, {"gameid", s.gameId}, {"stakes", stakes},
            {"total", double(s.total)}, {"sent_at", double(s.sentAtMs)}, {"known", known}};
}

std::optional<UnsettledCancellation> cancellationOf(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject o = entry.toObject();
    UnsettledCancellation c;
    c.agent = textField(o, "agent");
    c.game = textField(o, "game");
    c.ticketId = textField(o, "ticketid");
    const QJsonValue sentAt = o.value(QStringLiteral("sent_at"));
    if (c.agent.isEmpty() || c.game.isEmpty() || c.ticketId.isEmpty() || !sentAt.isDouble() || !whole(sentAt, &c.sentAtMs))
        return std::nullopt;
    return c;
}

QJsonObject entryOf(const UnsettledCancellation &c)
{
    return {{"agent", c.agent}, {"game", c.game}, {"ticketid", c.ticketId}, {"sent_at", double(c.sentAtMs)}};
}

// The stored entries under key that read back whole (readable) and pass keep, written back
// when any went; *brokenOwn tells whether an unreadable one named that game and agent.
template<typename Read, typename Keep>
QJsonArray sweep(const QString &key, Read readable, Keep keep, const QString &game = {}, const QString &agent = {},
                 bool *brokenOwn = nullptr)
{
    const QJsonArray all = storedEntries(key);
    const auto log = logOf(key);
    QJsonArray kept;
    for (const QJsonValue &entry : all) {
        // Asked before keep, so keep and the callers of sweep() can count on a complete entry.
        if (!readable(entry)) {
            qCWarning(log()).noquote() << "stored" << key << "entry unreadable; dropped:"
                                         << QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact)).left(200);
            if (brokenOwn && names(entry, game, agent))
                *brokenOwn = true;
            continue;
        }
        if (keep(entry))
            kept.append(entry);
    }
    if (kept.size() != all.size())
        storeEntries(key, kept);
    return kept;
}

bool readableSale(const QJsonValue &e) { return saleOf(e).has_value(); }
bool readableCancellation(const QJsonValue &e) { return cancellationOf(e).has_value(); }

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

// f.found is set only when the list gives one clear answer: no new match is NotSold, exactly one
// is Sold. Otherwise it keeps its initial value and f.why says what stood in the way.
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
        // Without an id the ticket cannot be compared with known, so it might be an old one or the
        // one sent; the search ends undecided.
        if (id.isEmpty()) {
            f.why = QStringLiteral("the list holds such a ticket without an id");
            return f;
        }
        // An identical ticket already known is not the one sent. If the list holds 41 and 42 and
        // known has 41, only 42 is left and the result is Sold with 42.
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

// Nothing and false differ: nothing means the answer held no list and so says nothing of the
// ticket, false means a list was read without it.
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

// The stored text is the game id, a colon and the ids, as in 77:101,102. One text is kept per
// game, so for another game id the result is empty and the next remember() replaces the old list.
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

// A stored wall-clock time cannot be compared with the frame clock, so the sending is placed on
// the latter by the time elapsed: sent 30 s ago with the frame clock at 4 s gives -26. A wall
// clock set back counts as no time elapsed.
Settling Settling::resumed(qint64 sentAtMs)
{
    const double elapsed = double(qMax<qint64>(0, wallClockMs() - sentAtMs)) / 1000.0;
    return Settling(FrameClock::instance()->seconds() - elapsed);
}

bool Settling::final() const
{
    // A frame's wait and the frame clock add up the same steps; a microsecond of rounding
    // must not cost another round.
    return FrameClock::instance()->seconds() + 1e-6 >= m_sentAt + StaticStrings::settleSeconds;
}

// Each call counts as a read, so call it once per wait. The first wait is at most 5 s, later ones
// 10 s, cut so that the last ends with the settling time: with 8 s left, 10 becomes 8. Past that
// time it gives 0, so final() has to end the reads.
double Settling::next()
{
    const double wait = ++m_reads == 1 ? 5.0 : 10.0;
    const double untilSettled = m_sentAt + StaticStrings::settleSeconds - FrameClock::instance()->seconds();
    return qMax(0.0, qMin(wait, untilSettled));
}

qint64 wallClockMs() { return g_wallClock ? g_wallClock() : QDateTime::currentMSecsSinceEpoch(); }
void setWallClock(std::function<qint64()> clock) { g_wallClock = std::move(clock); }

// Replaces a stored sale of the same game and agent, so each pair has at most one and
// unsettledSale() can return the first it finds.
void keepSale(const UnsettledSale &sale)
{
    QJsonArray kept = sweep(kSalesKey, readableSale, [&](const QJsonValue &e) { return !names(e, sale.game, sale.agent); });
    kept.append(entryOf(sale));
    storeEntries(kSalesKey, kept);
}

std::optional<UnsettledSale> unsettledSale(const QString &game, const QString &agent, bool *brokenOwn)
{
    if (brokenOwn)
        *brokenOwn = false;
    // This keep accepts everything, so the sweep removes only broken entries. A broken entry
    // therefore sets brokenOwn just once: the next call no longer finds it.
    for (const QJsonValue &e : sweep(kSalesKey, readableSale, [](const QJsonValue &) { return true; }, game, agent, brokenOwn))
        if (names(e, game, agent))
            return saleOf(e);
    return std::nullopt;
}

void dropSale(const QString &game, const QString &agent)
{
    sweep(kSalesKey, readableSale, [&](const QJsonValue &e) { return !names(e, game, agent); });
}

namespace {
// Cancellations are told apart by ticket too, so one agent can have several open in one game,
// unlike sales.
bool namesTicket(const QJsonValue &e, const UnsettledCancellation &c)
{
    return names(e, c.game, c.agent) && textField(e.toObject(), "ticketid") == c.ticketId;
}
} // namespace

void keepCancellation(const UnsettledCancellation &cancellation)
{
    QJsonArray kept = sweep(kCancellationsKey, readableCancellation,
                            [&](const QJsonValue &e) { return !namesTicket(e, cancellation); });
    kept.append(entryOf(cancellation));
    storeEntries(kCancellationsKey, kept);
}

QList<UnsettledCancellation> unsettledCancellations(const QString &game, const QString &agent)
{
    QList<UnsettledCancellation> out;
    for (const QJsonValue &e : sweep(kCancellationsKey, readableCancellation, [](const QJsonValue &) { return true; }))
        if (names(e, game, agent))
            out.append(*cancellationOf(e));
    return out;
}

void dropCancellation(const QString &game, const QString &agent, const QString &ticketId)
{
    UnsettledCancellation c;
    c.game = game;
    c.agent = agent;
    c.ticketId = ticketId;
    sweep(kCancellationsKey, readableCancellation, [&](const QJsonValue &e) { return !namesTicket(e, c); });
}

void dropOtherGames(const QStringList &games)
{
    // sweep() calls this after the readable test, so each entry it sees names a game. An empty
    // games list drops every stored entry.
    const auto offered = [&](const QJsonValue &e) {
        if (games.contains(textField(e.toObject(), "game")))
            return true;
        qCWarning(lcApp).noquote() << "unsettled check of a game this terminal does not offer; dropped:"
                                     << textField(e.toObject(), "game");
        return false;
    };
    StoredSettings::Batch batch;
    sweep(kSalesKey, readableSale, offered);
    sweep(kCancellationsKey, readableCancellation, offered);
}

} // namespace SaleCheck
