/*
 * Holds the stakes of a bet board and carries a ticket from BUY to sale, printing and reprint.
 * Stake changes are built as a full list of next values and mostly pass through applyStakes, which
 * takes all or none; the price follows from the positions. BuyTicket freezes the board in a
 * Snapshot and sends it, and everything later works from that copy, not from the board. An answer
 * leads to a refusal, to saleMade, or, when it was lost, to repeated looks at the server's ticket
 * list. BUY stays disabled from sending until endPurchase.
 */
#include "board/StakeBoard.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "print/PrintQueue.h"

#include <QDir>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace {
// Stakes and the total end up in an int, but the limit is a qint64 so that sums can be compared
// with it before they are narrowed.
constexpr qint64 kMaxPoints = std::numeric_limits<int>::max();
// The order matters: m_chips holds the marker for the same index, and the key table's chip numbers
// index this list through chipValues().
const int kChipValues[5] = {5, 10, 50, 100, 500};

// %1 is the ticket ID. The sale stands whether or not the paper came out, so the text sends the
// agent to Reprint, not to BUY.
const QString kPrintNotice = QStringLiteral("Ticket %1 is sold but was not printed. Press Reprint to print it.");
const QString kDuplicateNotice = QStringLiteral("The duplicate of ticket %1 was not printed. Press Reprint to try again.");
const QString kNothingToReprint = QStringLiteral("Nothing to reprint: you have sold no ticket on this game yet.");
const QString kReprintPrintingOff = QStringLiteral("Printing is off: no duplicate was printed. Tick Print and press Reprint.");
const QString kReprintNoPrinter = QStringLiteral("No printer here: no duplicate was printed.");

// A purchase whose answer was lost, as the server's ticket list settles it.
const QString kSaleChecking = QStringLiteral("No answer to the sale. Asking the server...");
const QString kSaleStillChecking = QStringLiteral("Still checking with the server. Do not sell this ticket again yet.");
const QString kSaleFound = QStringLiteral("Sold: the server has ticket %1.");
// Shown only when a ticket list asked for after the settle time lacks the ticket; shown earlier,
// it could lead to the same ticket being sold twice.
const QString kSaleNotMade = QStringLiteral("Not sold: the server has no such ticket. You can buy again.");
// Covers an unreadable list, an ambiguous match and a stored sale that can no longer be checked.
const QString kSaleUnknown = QStringLiteral("Sale outcome unknown. Check History before you sell this ticket again.");

// Stores a balance the server gave, if it is a number; false leaves the stored one.
bool storeBalance(const QJsonValue &balance)
{
    // The balance may come as a JSON number or as text holding one. Null, a missing value or text
    // such as "abc" is not numeric and must not overwrite the last good balance.
    bool numeric = balance.isDouble();
    if (balance.isString())
        balance.toString().toDouble(&numeric);
    if (numeric)
        StoredSettings::setString(QStringLiteral("balance"), Answer::textOf(balance));
    return numeric;
}
} // namespace

// --- BetPosition ---

BetPosition::BetPosition(const BoardPosition &p, QObject *parent)
    : QObject(parent), m_name(p.name), m_code(p.ticketCode),
      m_text(new TextLabel(this, QStringLiteral("0"))), m_chip(new Panel(this, false))
{
    // Lets the position be found by its table name through Qt's object tree.
    setObjectName(p.name);
}

// Label and marker are refreshed even for an unchanged stake, but the signal goes out only on a
// change, after m_point is set, so that its listeners read the new value.
void BetPosition::setPoint(int p)
{
    m_text->setText(QString::number(p));
    m_chip->setShown(p != 0);
    if (p != m_point) {
        m_point = p;
        emit pointChanged();
    }
}

// --- SoldTicket ---

namespace {
// Builds keys of the form sold_<game>_<what>, which keeps each game's last ticket apart. The agent
// is not in the key: a later sale by another agent on the same game replaces the record.
QString soldKey(const QString &game, const char *what)
{
    return QStringLiteral("sold_") + game + QLatin1Char('_') + QLatin1String(what);
}
} // namespace

// The stakes become one text in table order, such as "10,0,5", without spare positions; load
// counts on exactly that form.
void SoldTicket::store() const
{
    StoredSettings::Batch batch;
    QStringList s;
    for (int v : stakes)
        s.append(QString::number(v));
    StoredSettings::setString(soldKey(game, "ticket_id"), ticketId);
    StoredSettings::setString(soldKey(game, "game_id"), gameId);
    StoredSettings::setString(soldKey(game, "agent"), agent);
    StoredSettings::setString(soldKey(game, "stakes"), s.join(QLatin1Char(',')));
    StoredSettings::setString(soldKey(game, "total"), QString::number(total));
}

// Reads back what store wrote and gives an empty SoldTicket as soon as one check fails, so callers
// get a consistent ticket or none.
SoldTicket SoldTicket::load(const GameDefinition &definition, const QString &agent)
{
    SoldTicket t;
    const QString game = definition.code;
    // A ticket belongs to the agent who sold it: another agent on this terminal can neither repeat
    // nor reprint it.
    if (agent.isEmpty() || StoredSettings::getString(soldKey(game, "agent")) != agent)
        return SoldTicket();
    int priced = 0;
    for (const BoardPosition &p : definition.board.positions)
        priced += p.priced ? 1 : 0;
    const QStringList texts = StoredSettings::getString(soldKey(game, "stakes")).split(QLatin1Char(','));
    // Splitting an empty text still gives one empty entry; where this count lets it through, toInt
    // below turns it down.
    if (texts.size() != priced)
        return SoldTicket();
    qint64 sum = 0;
    for (const QString &s : texts) {
        bool ok = false;
        const int v = s.toInt(&ok);
        if (!ok || v < 0)
            return SoldTicket();
        t.stakes.append(v);
        sum += v;
    }
    bool totalOk = false;
    t.total = StoredSettings::getString(soldKey(game, "total")).toLongLong(&totalOk);
    // The total must agree with the stakes: "10,0,5" passes with 15 and is dropped with 20, since
    // a reprint would otherwise show a price its lines do not add up to.
    if (!totalOk || t.total != sum || sum > kMaxPoints) // a board holds no more
        return SoldTicket();
    t.game = game;
    t.agent = agent;
    t.ticketId = StoredSettings::getString(soldKey(game, "ticket_id"));
    t.gameId = StoredSettings::getString(soldKey(game, "game_id"));
    return t;
}

// --- StakeBoard ---

StakeBoard::StakeBoard(Scene *scene, const GameDefinition &definition)
    : Controller(scene), m_def(definition), m_table(definition.board),
      m_ticketpriceText(new TextLabel(this, QStringLiteral("$ 0"))),
      m_winamountText(new TextLabel(this)),
      m_balanceText(new TextLabel(this)),
      m_ticketIdText(new TextLabel(this)),
      m_printNotice(new TextLabel(this)),
      m_saleNotice(new TextLabel(this)),
      m_buyBtn(new Button(this, true)),
      m_rePrintBtn(new Button(this, true)),
      m_betsuccess(new Sound(this, QStringLiteral("qrc:/assets/sounds/betsuccess.wav"))),
      m_betsuccesstext(new Panel(this, false)),
      m_printerState(new PrinterState(this)),
      m_keys(new BoardKeys(this))
{
    // Built in table order, so an index in m_table.positions is also the index in m_positions. The
    // rest of the class relies on this.
    for (const BoardPosition &p : m_table.positions) {
        auto *position = new BetPosition(p, this);
        connect(position, &BetPosition::pointChanged, this, &StakeBoard::stakesChanged);
        m_positions.append(position);
    }
    m_ticketpriceText->setColor(StatusColor::figure());
    for (int i = 0; i < 5; ++i)
        m_chips[i] = new Panel(this, kChipValues[i] == m_chipvalue);
}

// Null for a name that is not in the table; remove checks for it.
BetPosition *StakeBoard::position(const QString &name) const
{
    const int i = m_table.indexOf(name);
    return i < 0 ? nullptr : m_positions.at(i);
}

QList<int> StakeBoard::chipValues() const { return QList<int>(std::begin(kChipValues), std::end(kChipValues)); }

// The result says whether the key belongs to the screen, not whether its operation could act.
bool StakeBoard::keyPress(const QKeyEvent &event)
{
    return m_keys->press(event.key(), event.modifiers(), event.isAutoRepeat());
}

// Null for a value that is not one of the five chips.
Panel *StakeBoard::chipMarker(int value) const
{
    for (int i = 0; i < 5; ++i)
        if (kChipValues[i] == value)
            return m_chips[i];
    return nullptr;
}

// Skips spare positions, so an index here is not always a position index: stakes 5, 7, 9 with the
// middle one spare give [5, 9]. Code that reads such a list walks the table with a second counter.
QVector<int> StakeBoard::stakes() const
{
    QVector<int> out;
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_table.positions.at(i).priced)
            out.append(m_positions.at(i)->point());
    return out;
}

void StakeBoard::setPath(const QString &p)
{
    if (p != m_path) {
        m_path = p;
        emit pathChanged();
    }
}

// The label's text is read as the game id at the moment of purchase, by snapshot().
void StakeBoard::setGameidText(TextLabel *label)
{
    if (label != m_gameidText) {
        m_gameidText = label;
        emit gameidTextChanged();
    }
}

// Signals even when the id is the same, unlike the setters above.
void StakeBoard::setDrawtime(const QString &gameId)
{
    m_drawtime = gameId;
    emit drawtimeChanged();
}

// The path comes first because queuePrint copies it into each job. The sale check comes last: it
// may disable BUY and put up a notice for a sale sent before this screen opened.
void StakeBoard::start()
{
    setPath(StaticStrings::dataDir + QStringLiteral("/Ticket.pdf"));
    Clear();
    wantFrames();
    m_printerState->setPrintingOn(m_printerOn && PrintQueue::instance()->available());
    m_printerState->open();
    resumeSaleCheck();
}

// Only logs mouse presses; the right button's effect on stakes is decided in remove and removeRow.
void StakeBoard::frame(double)
{
    const FrameClock *clock = FrameClock::instance();
    if (clock->leftDown())
        qCInfo(lcBoard) << "Pressed primary button.";
    if (clock->rightDown())
        qCInfo(lcBoard) << "Pressed secondary button.";
    if (clock->middleDown())
        qCInfo(lcBoard) << "Pressed middle click.";
}

// The gate for raised or replaced stakes. It needs one entry per position in table order, checks
// them all before it sets one, and leaves the price to its caller. With 2147483640 staked, a
// further 10 elsewhere makes 2147483650, above 2147483647, so nothing changes.
bool StakeBoard::applyStakes(const QVector<qint64> &next)
{
    qint64 sum = 0;
    for (int i = 0; i < next.size(); ++i) {
        // A spare position is never priced, sent or printed: it does not stop a change
        // to the stakes that are; it only stays within range itself.
        if (!m_table.positions.at(i).priced)
            continue;
        if (next.at(i) < 0 || next.at(i) > kMaxPoints) {
            qCWarning(lcBoard) << "stake change refused: a stake would leave 0 ..." << kMaxPoints;
            return false;
        }
        sum += next.at(i);
    }
    if (sum > kMaxPoints) {
        qCWarning(lcBoard) << "stake change refused: the price would pass" << kMaxPoints;
        return false;
    }
    // Priced values have passed the checks, so the clamp can alter only spare positions.
    for (int i = 0; i < next.size(); ++i)
        m_positions.at(i)->setPoint(int(std::clamp<qint64>(next.at(i), 0, kMaxPoints)));
    return true;
}

void StakeBoard::setTotal(int t)
{
    if (t != m_total) {
        m_total = t;
        emit totalChanged();
    }
}

// Added up as qint64, so the sum itself cannot overflow whatever the int stakes are.
qint64 StakeBoard::pricedSum() const
{
    qint64 sum = 0;
    for (int i = 0; i < m_positions.size(); ++i)
        if (m_table.positions.at(i).priced)
            sum += m_positions.at(i)->point();
    return sum;
}

// Rewrites the text even when the total is unchanged; this is what replaces an "Invalid" or
// "Failed" left by a refused purchase.
void StakeBoard::updateTicketPrice()
{
    setTotal(int(pricedSum())); // applyStakes keeps the sum within range
    setPriceText(QStringLiteral("$ ") + QString::number(m_total));
}

// Sets the color each time, so a normal price after a refusal loses the refusal's color.
void StakeBoard::setPriceText(const QString &text, bool refused)
{
    m_ticketpriceText->setText(text);
    m_ticketpriceText->setColor(refused ? StatusColor::refused() : StatusColor::figure());
}

void StakeBoard::add(const QString &name)
{
    const int i = m_table.indexOf(name);
    if (i < 0)
        return;
    // Copied as qint64 so that adding a chip to a stake near the int limit gives a value
    // applyStakes can refuse instead of an overflow.
    QVector<qint64> next;
    for (BetPosition *p : m_positions)
        next.append(p->point());
    next[i] += m_chipvalue;
    if (applyStakes(next))
        updateTicketPrice();
}

void StakeBoard::remove(const QString &name)
{
    // The call counts only while the right button went down in this frame; otherwise it changes
    // nothing.
    if (!FrameClock::instance()->rightDown())
        return;
    BetPosition *p = position(name);
    if (!p || p->point() == 0)
        return;
    // Where a removal must leave a stake (the Number board), one that would empty the
    // position does nothing.
    if (m_table.removalKeepsStake && qint64(p->point()) - m_chipvalue <= 0)
        return;
    takeChip(p);
    updateTicketPrice();
}

// With a chip of 10, a stake of 5 becomes 0. The price is left to the caller, so that a row
// updates it once.
void StakeBoard::takeChip(BetPosition *p)
{
    // A removal empties the position at most; it never leaves a negative stake.
    p->setPoint(int(qMax<qint64>(0, qint64(p->point()) - m_chipvalue)));
}

void StakeBoard::removeRow(const QString &row)
{
    if (!FrameClock::instance()->rightDown())
        return;
    const auto it = m_table.rowRemovals.constFind(row);
    // The row's first position decides for all: if it is empty, the others keep their chips. With
    // a chip of 10, a row of 20, 5, 0 becomes 10, 0, 0, but 0, 5, 20 stays.
    if (it == m_table.rowRemovals.constEnd() || it->isEmpty() || m_positions.at(it->first())->point() == 0)
        return;
    for (int i : *it)
        takeChip(m_positions.at(i));
    updateTicketPrice();
}

void StakeBoard::addGroup(const QString &group)
{
    const auto it = m_table.groups.constFind(group);
    if (it == m_table.groups.constEnd())
        return;
    QVector<qint64> next;
    for (BetPosition *p : m_positions)
        next.append(p->point());
    // A position listed twice in a group gets two chips. The result goes through applyStakes as
    // one change, so a group is never staked in part.
    for (int i : *it)
        next[i] += m_chipvalue;
    if (applyStakes(next))
        updateTicketPrice();
}

// A value outside the five chips is still used for later stakes, but the markers keep showing the
// previous choice.
void StakeBoard::setchipvalue(int p_chipvalue)
{
    if (p_chipvalue != m_chipvalue) {
        m_chipvalue = p_chipvalue;
        emit chipvalueChanged();
    }
    bool known = false;
    for (int v : kChipValues)
        known = known || v == p_chipvalue;
    if (known)
        for (int i = 0; i < 5; ++i)
            m_chips[i]->setShown(kChipValues[i] == p_chipvalue);
    // The stakes are the same; this puts the price back over a refusal text.
    updateTicketPrice();
}

// Clearing first means that a count without a rule leaves an empty board. The steps below build on
// zeros, and their order matters because the last one takes chips away again.
void StakeBoard::RandomCard(int a)
{
    Clear();
    const auto it = m_table.randomPicks.constFind(a);
    if (it == m_table.randomPicks.constEnd())
        return;
    QRandomGenerator *rng = QRandomGenerator::global();
    // The group must not be empty: there would be no index to draw.
    const auto draw = [rng](const QVector<int> &group) { return group.at(int(rng->bounded(group.size()))); };
    QVector<qint64> next(m_positions.size(), 0);
    for (int i : it->stakeAll)
        next[i] += m_chipvalue;
    for (const QVector<int> &g : it->stakeOneOf)
        next[draw(g)] += m_chipvalue;
    // `distinct` different members of the pool, as the front of a Fisher-Yates shuffle.
    QVector<int> pool = it->distinctPool;
    // Each round swaps a random member of the rest into place k, so none is drawn twice. From {3,
    // 7, 9}, drawing offset 2 gives {9, 7, 3} and stakes 9; the next round draws from {7, 3} only.
    // A count above the pool's size stops at its end.
    for (int k = 0; k < it->distinct && k < pool.size(); ++k) {
        std::swap(pool[k], pool[k + int(rng->bounded(pool.size() - k))]);
        next[pool.at(k)] += m_chipvalue;
    }
    // Runs last because it sets to 0 whatever the earlier steps staked there.
    for (const QVector<int> &g : it->setBackOneOf)
        next[draw(g)] = 0;
    // A refusal leaves the board as Clear left it, and the price then reads 0.
    applyStakes(next);
    updateTicketPrice();
}

// Doubled as qint64; if one stake or the sum would pass the limit, no stake is doubled.
void StakeBoard::Dubble()
{
    QVector<qint64> next;
    for (BetPosition *p : m_positions)
        next.append(qint64(p->point()) * 2);
    if (applyStakes(next))
        updateTicketPrice();
}

// Also rewrites the price text, which is why a refusal text has to be set after a clear, not
// before.
void StakeBoard::Clear()
{
    for (BetPosition *p : m_positions)
        p->setPoint(0);
    updateTicketPrice();
}

// Replaces the stakes on the board, it does not add to them. Without a sold ticket for this agent
// the list is all zeros, so the board ends up empty. The price is shown without the currency sign.
void StakeBoard::Repeate()
{
    if (!applyStakes(lastSoldStakes()))
        return;
    setTotal(int(pricedSum()));
    setPriceText(QString::number(m_total));
}

SoldTicket StakeBoard::lastSold() const
{
    return SoldTicket::load(m_def, StoredSettings::getString(QStringLiteral("uname")));
}

// Spreads the ticket's priced stakes over all positions: [5, 9] with a spare in the middle becomes
// [5, 0, 9]. An empty ticket gives zeros.
QVector<qint64> StakeBoard::lastSoldStakes() const
{
    const SoldTicket t = lastSold();
    QVector<qint64> out(m_positions.size(), 0);
    int k = 0;
    for (int i = 0; i < m_positions.size() && k < t.stakes.size(); ++i)
        if (m_table.positions.at(i).priced)
            out[i] = t.stakes.at(k++);
    return out;
}

// Reads the stake keys, which hold the last ticket sent even if it was refused, unlike
// lastSoldStakes. False means the stored stakes were out of range and the board is unchanged.
bool StakeBoard::bringBackStored(bool showPrice)
{
    QVector<qint64> next;
    for (const BoardPosition &p : m_table.positions)
        next.append(StoredSettings::getInt(p.stakeKey));
    if (!applyStakes(next))
        return false;
    // The price is the sum of the stakes brought back, shown without the currency sign. The
    // stored "total" is shared by every board: after another game's sale it is that ticket's
    // price, and sending it beside these stakes would have the server refuse the ticket.
    setTotal(int(pricedSum()));
    if (showPrice)
        setPriceText(QString::number(m_total));
    return true;
}

void StakeBoard::StorePoints()
{
    storeStakes(stakes(), m_total);
}

// The counter k moves only on priced positions, matching the list stakes() builds; a spare
// position's key is not written.
void StakeBoard::storeStakes(const QVector<int> &stakes, int total)
{
    StoredSettings::Batch batch;
    int k = 0;
    for (const BoardPosition &p : m_table.positions)
        if (p.priced && k < stakes.size())
            StoredSettings::setInt(p.stakeKey, stakes.at(k++));
    StoredSettings::setInt(QStringLiteral("total"), total);
}

// m_printerOn keeps the agent's choice, while the state shown also needs an available printer.
void StakeBoard::Toggelprint(bool a)
{
    if (a != m_printerOn) {
        m_printerOn = a;
        m_printerState->setPrintingOn(a && PrintQueue::instance()->available());
        emit printerOnChanged();
    }
}

bool StakeBoard::Snapshot::sendable() const
{
    for (int v : stakes)
        if (v < 0)
            return false;
    return total >= 0 && total <= kMaxPoints;
}

// Taken once per purchase, so that edits made while the answer is awaited cannot change what is
// printed or recorded.
StakeBoard::Snapshot StakeBoard::snapshot() const
{
    Snapshot s;
    s.stakes = stakes();
    for (int v : s.stakes)
        s.total += v;
    s.gameId = m_gameidText ? m_gameidText->text() : QString();
    return s;
}

void StakeBoard::BuyTicket()
{
    m_winamountText->setText(QStringLiteral("Win 0"));
    qCInfo(lcBoard).noquote() << "bet button clicked";
    // The disabled button is the lock on a purchase: keys and direct calls end here too, so one
    // ticket is in flight at most.
    if (!m_buyBtn->interactable()) {
        qCInfo(lcBoard) << "a purchase is already in flight";
        return;
    }
    const QString stored = StoredSettings::getString(QStringLiteral("balance"));
    bool whole = false;
    // Text that is empty or not a whole number, such as "12.5", leaves `whole` false and the
    // purchase is turned down below.
    const qint64 balance = stored.trimmed().toLongLong(&whole);
    const Snapshot s = snapshot();
    if (s.total == 0) {
        setPriceText(QStringLiteral("Invalid"), true);
    } else {
        setDrawtime(s.gameId);
        if (!s.sendable()) {
            // The board never holds such stakes; a ticket with them is never sent.
            qCWarning(lcBoard) << "purchase refused: a negative stake or a total of" << s.total << "cannot be sent";
            setPriceText(QStringLiteral("Invalid"), true);
        } else if (!whole) {
            qCWarning(lcBoard).noquote() << "purchase refused: the stored balance" << stored << "is not a whole number";
            setPriceText(QStringLiteral("Low balance"), true);
        } else if (balance < s.total) {
            setPriceText(QStringLiteral("Low balance"), true);
        } else {
            m_printNotice->setText(QString());
            m_saleNotice->setText(QString());
            // Must come before Buy, so that a second press finds the lock already set.
            m_buyBtn->setInteractable(false);
            qCInfo(lcBoard).noquote() << "Bet Button Disable";
            Buy(s);
        }
    }
    // Runs after refused presses as well as sent ones, though not after one stopped by the lock.
    // The ticket is already in s, so changes to the board from here on do not reach it.
    buyPressed();
}

void StakeBoard::Buy(const Snapshot &s)
{
    qCInfo(lcBoard).noquote() << "Corutine Started ";
    const QString query = Protocol::buyTicket(m_def.script(), m_table, StoredSettings::getString(QStringLiteral("uname")),
                                              s.gameId, s.stakes, s.total);
    if (m_table.purchase.logRequest)
        qCInfo(lcBoard).noquote() << StaticStrings::baseURL + query;
    // Stored before sending: the stake keys hold the ticket sent, whatever the answer.
    storeStakes(s.stakes, int(s.total)); // a sendable total fits
    // Two clocks: the frame clock times the checks of this session, the wall clock goes into the
    // stored record so that a later start can still tell the sale's age.
    m_sentAt = FrameClock::instance()->seconds();
    m_sentAtMs = SaleCheck::wallClockMs();
    call(query, [this, s](const ServerReply &reply) { onAnswer(reply, s); });
}

void StakeBoard::onAnswer(const ServerReply &reply, const Snapshot &s)
{
    const PurchaseRules &rules = m_table.purchase;
    // The request may have reached the server, so neither success nor failure may be claimed. BUY
    // stays disabled while the ticket list is asked.
    if (reply.transferFailed && reply.outcomeUnknown()) {
        qCWarning(lcBoard).noquote() << "purchase sent, outcome unknown:" << reply.errorText;
        UnsettledSale sale;
        sale.agent = StoredSettings::getString(QStringLiteral("uname"));
        sale.game = m_def.code;
        sale.gameId = s.gameId;
        sale.stakes = s.stakes;
        sale.total = s.total;
        sale.sentAtMs = m_sentAtMs;
        // Tickets this terminal was told of before the answers come are not this sale.
        sale.known = SaleCheck::known(sale.game, sale.gameId);
        // Written before the first question, so that leaving the screen now still lets
        // resumeSaleCheck pick the sale up.
        SaleCheck::keepSale(sale);
        setSaleNotice(kSaleChecking, StatusColor::pending());
        findOutSale(sale, SaleCheck::Settling(m_sentAt));
        return;
    }
    // The request surely did not get through: the stakes stay on the board and BUY is usable
    // again.
    if (reply.transferFailed) {
        qCWarning(lcBoard).noquote() << "purchase not sent:" << reply.errorText;
        endPurchase();
        return;
    }
    if (!reply.success()) {
        if (rules.refusalLog.isEmpty())
            qCWarning(lcBoard).noquote() << "purchase refused:"
                                         << (reply.rejected() ? QStringLiteral("unreadable answer") : reply.answer.message());
        else
            qCWarning(lcBoard).noquote() << rules.refusalLog
                    + (reply.rejected() ? QStringLiteral("(unreadable answer)") : reply.answer.message());
        m_betsuccesstext->hide();
        // Cleared first, so that clearing does not put the price back over the refusal: the
        // agent must see that nothing was sold.
        if (rules.refusalClears)
            Clear();
        setPriceText(QStringLiteral("Failed"), true);
        endPurchase();
        return;
    }

    saleMade(s, reply.answer.text(QStringLiteral("ticketid")), reply.answer.value(QStringLiteral("balance")));
}

// Reached from a direct answer and from a sale found later in the ticket list, so it uses only its
// arguments and the stored agent, not the board's stakes.
void StakeBoard::saleMade(const Snapshot &s, const QString &ticketId, const QJsonValue &balance)
{
    const PurchaseRules &rules = m_table.purchase;
    SoldTicket sold;
    sold.ticketId = ticketId;
    sold.gameId = s.gameId;
    sold.game = m_def.code;
    sold.agent = StoredSettings::getString(QStringLiteral("uname"));
    sold.stakes = s.stakes;
    sold.total = s.total;
    {
        StoredSettings::Batch batch; // balance, stakes and sold ticket in one write
        m_betsuccesstext->show();
        storeSaleBalance(balance);
        // Stored at once where the press of BUY zeroed them: a screen left within the second
        // would otherwise keep the zeros.
        if (rules.storeSoldAtSale)
            storeStakes(s.stakes, int(s.total));
        sold.store();
        SaleCheck::remember(m_def.code, s.gameId, ticketId);
    }
    m_ticketIdText->setText(QStringLiteral("Ticket ID:") + ticketId);
    const QString balanceText = Answer::jsonTextOf(balance);
    // Captures the text by value, because it may run a second later, when the server's answer is
    // gone.
    const auto sounded = [this, balanceText] {
        m_betsuccess->play();
        m_balanceText->setText(balanceText);
    };
    if (!rules.soundAfterPause)
        sounded();

    // The second after the sale: whatever was staked meanwhile goes; the ticket sold is
    // printed from what was sent.
    const auto pauseOver = [this, s, rules, sounded] {
        m_betsuccesstext->hide();
        if (rules.soundAfterPause)
            sounded();
        // Stored again: what was sold, not what the board holds after the pause (edited
        // meanwhile, or cleared by a draw moment), so that a repeat brings back the ticket.
        if (m_table.storePointsAfterSuccess)
            storeStakes(s.stakes, int(s.total));
        Clear();
    };
    if (rules.pauseWhilePrinting) {
        // The document is queued right away, so that it prints even if the screen is left.
        m_saleSteps = 2;
        after(1.0, [this, pauseOver] {
            pauseOver();
            saleStepDone();
        });
        // False means no print was queued and the callback will not run, so its step is counted
        // off here; without this BUY would stay disabled.
        if (!printSale(sold, [this] { saleStepDone(); }))
            saleStepDone();
        return;
    }
    // Here the pause starts only after the print has ended, so BUY stays disabled for the printing
    // time plus a second.
    const auto pause = [this, pauseOver] {
        after(1.0, [this, pauseOver] {
            pauseOver();
            endPurchase();
        });
    };
    if (!printSale(sold, pause))
        pause();
}

void StakeBoard::saleStepDone()
{
    if (--m_saleSteps == 0)
        endPurchase();
}

// The purchase paths meet here, refused, failed or sold; one that skipped it would leave BUY
// disabled.
void StakeBoard::endPurchase()
{
    m_buyBtn->setInteractable(true);
    emit purchaseEnded();
}

// An unusable balance does not undo the sale: the old figure stays and is shown again.
void StakeBoard::storeSaleBalance(const QJsonValue &balance)
{
    if (!storeBalance(balance))
        qCWarning(lcBoard) << "sale answer without a usable balance; the stored balance stays";
    showStoredBalance();
}

// True promises that done will run once the print has ended, even if it failed. False means
// nothing was queued and the caller has to go on by itself.
bool StakeBoard::printSale(const SoldTicket &sold, std::function<void()> done)
{
    if (!PrintQueue::instance()->available() || !m_printerOn)
        return false;
    // The document shows the ticket that was sold, not what the board holds by now.
    TicketPrint doc;
    doc.inputs.ticketId = sold.ticketId;
    doc.inputs.agent = StoredSettings::getString(QStringLiteral("uname"));
    doc.inputs.gameId = sold.gameId;
    doc.inputs.total = sold.total;
    doc.inputs.betLines = betLines(m_table, sold.stakes, m_table.betLineComma);
    doc.values = m_def.ticket;
    PrintJob job;
    job.document = doc;
    const QString ticketId = sold.ticketId;
    job.beforeWrite = [ticketId] { StoredSettings::setString(QStringLiteral("ticket_id"), ticketId); };
    queuePrint(std::move(job), [this, ticketId, done = std::move(done)](const PrintResult &r) {
        if (!r.printed) {
            qCWarning(lcBoard).noquote() << "ticket" << ticketId << "sold but not printed:" << r.error;
            m_printNotice->setText(kPrintNotice.arg(ticketId));
        }
        if (done)
            done();
    });
    return true;
}

void StakeBoard::resumeSaleCheck()
{
    const QString agent = StoredSettings::getString(QStringLiteral("uname"));
    if (agent.isEmpty())
        return;
    // Tells "no sale pending" from "a record was there but could not be read"; only the second
    // needs a notice.
    bool broken = false;
    std::optional<UnsettledSale> sale = SaleCheck::unsettledSale(m_def.code, agent, &broken);
    // Stakes that do not fit this board's priced positions cannot be compared with the server's
    // list, so the record is dropped and the agent is told that the outcome is unknown.
    if (sale && sale->stakes.size() != stakes().size()) {
        qCWarning(lcBoard) << "stored unsettled sale has" << sale->stakes.size() << "stakes, this board" << stakes().size()
                           << "; dropped";
        SaleCheck::dropSale(m_def.code, agent);
        sale.reset();
        broken = true;
    }
    if (!sale) {
        // Whatever it was can no longer be checked here: the agent looks in the history.
        if (broken)
            setSaleNotice(kSaleUnknown, StatusColor::refused());
        return;
    }
    qCInfo(lcBoard).noquote() << "sale for draw" << sale->gameId << "sent before this screen opened: still checking";
    setDrawtime(sale->gameId);
    setSaleNotice(kSaleStillChecking, StatusColor::pending());
    // The settle time counts from when the sale was sent, not from the opening of this screen.
    findOutSale(*sale, SaleCheck::Settling::resumed(sale->sentAtMs));
}

void StakeBoard::findOutSale(const UnsettledSale &sale, SaleCheck::Settling settling)
{
    // Already disabled after a live purchase; a resumed check needs it here, or the same ticket
    // could be sold again meanwhile.
    m_buyBtn->setInteractable(false);
    SentTicket sent;
    sent.game = sale.game;
    sent.gameId = sale.gameId;
    // Brought into the form requestStakes gives and cut to the first namedStakes() entries, for
    // comparison with the server's list.
    sent.stakes = m_table.requestStakes(sale.stakes).mid(0, m_table.namedStakes());
    sent.total = sale.total;
    askSale(sale, sent, settling);
}

// One round of the check. It asks for the agent's tickets and then either schedules another round
// or settles the sale as sold, not sold or unknown. The sale travels in the captured copies, so
// the rounds do not depend on the board.
void StakeBoard::askSale(const UnsettledSale &sale, const SentTicket &sent, SaleCheck::Settling settling)
{
    // Only a list the server is asked for after the settle time can say "not sold".
    const bool final = settling.final();
    // Ends the check without a sale: the stored record goes, so the next opening of the screen
    // does not ask again.
    const auto unsettled = [this, sale](const QString &text) {
        SaleCheck::dropSale(sale.game, sale.agent);
        setSaleNotice(text, StatusColor::refused());
        endPurchase();
    };
    // Mutable because settling.next() advances this copy, which is then handed to the next round.
    const auto read = [this, sale, sent, settling, final, unsettled](const ServerReply &list) mutable {
        SaleCheck::Finding f;
        if (list.transferFailed)
            f.why = QStringLiteral("the ticket list failed: ") + list.errorText;
        else
            f = SaleCheck::read(list.answer, sent, sale.known);
        qCInfo(lcBoard).noquote() << "sale for draw" << sent.gameId << (final ? "found out:" : "looked for:") << f.why;
        // The list was read but does not give one clear answer; this settles the sale as unknown
        // at once instead of waiting for more rounds.
        const bool ambiguous = f.listRead && f.found == SaleCheck::Found::Unknown;
        // Before the settle time a missing ticket may still be on its way, so only a find or an
        // ambiguous list ends the check early; a failed transfer is tried again as well.
        if (!final && f.found != SaleCheck::Found::Sold && !ambiguous) {
            setSaleNotice(kSaleStillChecking, StatusColor::pending());
            const double wait = settling.next();
            after(wait, [this, sale, sent, settling] { askSale(sale, sent, settling); });
            return;
        }
        if (!f.listRead) {
            unsettled(kSaleUnknown);
            return;
        }
        // The lost answer would have carried the new balance, so it is asked for separately. The
        // finding is kept even if this call fails.
        call(Protocol::balance(m_def.script(), sale.agent), [this, sale, f, unsettled](const ServerReply &b) {
            // Undefined is not numeric, so without an answer the stored balance stays.
            QJsonValue balance(QJsonValue::Undefined);
            if (b.success())
                balance = b.answer.value(QStringLiteral("balance"));
            else
                qCWarning(lcBoard).noquote() << "balance after the sale not read:"
                                             << (b.transferFailed ? b.errorText : b.answer.message());
            if (f.found == SaleCheck::Found::Sold) {
                {
                    // Remembering the ticket and dropping the open sale belong together; the
                    // ticket is then known and not taken for a later sale.
                    StoredSettings::Batch batch;
                    SaleCheck::remember(sale.game, sale.gameId, f.ticketId);
                    SaleCheck::dropSale(sale.game, sale.agent);
                }
                setSaleNotice(kSaleFound.arg(f.ticketId), StatusColor::done());
                // Rebuilt from the record, so a sale found after reopening is stored and printed
                // like a direct one. saleMade also ends the purchase.
                Snapshot s;
                s.stakes = sale.stakes;
                s.total = sale.total;
                s.gameId = sale.gameId;
                saleMade(s, f.ticketId, balance);
                return;
            }
            if (storeBalance(balance))
                showStoredBalance();
            unsettled(f.found == SaleCheck::Found::NotSold ? kSaleNotMade : kSaleUnknown);
        });
    };
    call(Protocol::userTickets(m_def.script(), sale.agent), read);
}

void StakeBoard::setSaleNotice(const QString &text, const QColor &color)
{
    m_saleNotice->setText(text);
    m_saleNotice->setColor(color);
}

void StakeBoard::showStoredBalance() { emit storedBalanceChanged(); }

void StakeBoard::RePrint()
{
    // Disabled while a document of this board, ticket or duplicate, is queued.
    if (!m_rePrintBtn->interactable()) {
        qCInfo(lcBoard) << "reprint waits: a document of this board is still in the print queue";
        return;
    }
    const SoldTicket t = lastSold();
    if (!t.valid()) {
        qCInfo(lcBoard) << "reprint: this agent has sold no ticket on this game";
        m_printNotice->setText(kNothingToReprint);
        return;
    }
    // Both ids are set before the signal, and even if printing turns out to be off, so the screen
    // can name the ticket asked for.
    m_drawtime = t.gameId;
    m_ticketIdNew = t.ticketId;
    emit drawtimeChanged();
    if (!PrintQueue::instance()->available() || !m_printerOn) {
        qCInfo(lcBoard) << "reprint: printing is off or not available";
        m_printNotice->setText(m_printerOn ? kReprintNoPrinter : kReprintPrintingOff);
        return;
    }
    TicketPrint doc;
    doc.inputs.ticketId = t.ticketId;
    doc.inputs.agent = StoredSettings::getString(QStringLiteral("uname"));
    doc.inputs.gameId = t.gameId;
    doc.inputs.total = t.total;
    // The lines come from the sold ticket, not the board; duplicates have their own comma rule.
    doc.inputs.betLines = betLines(m_table, t.stakes, m_table.duplicateComma);
    doc.inputs.duplicate = true;
    doc.values = m_def.ticket;
    PrintJob job;
    job.document = doc;
    const QString id = t.ticketId;
    queuePrint(std::move(job), [this, id](const PrintResult &r) {
        if (r.printed) {
            // Clears an earlier notice that the ticket or its duplicate was not printed.
            m_printNotice->setText(QString());
        } else {
            qCWarning(lcBoard).noquote() << "duplicate of" << id << "not printed:" << r.error;
            m_printNotice->setText(kDuplicateNotice.arg(id));
        }
    });
}

// Writes an entry for each staked priced position, such as "JS  Pt : 10,". k counts priced
// positions and moves on for zero stakes too, which keeps code and stake paired.
QString StakeBoard::betLines(const BoardTable &table, const QVector<int> &stakes, bool comma)
{
    QString out;
    int k = 0;
    for (int i = 0; i < table.positions.size() && k < stakes.size(); ++i) {
        if (!table.positions.at(i).priced)
            continue;
        const int stake = stakes.at(k++);
        if (stake == 0)
            continue;
        QString entry = table.positions.at(i).ticketCode + QStringLiteral("  Pt : ") + QString::number(stake);
        if (comma)
            entry += QLatin1Char(',');
        // The table's first position starts with a single space. For the others m_count chooses
        // the separator: a line break when it is a multiple of 3, otherwise two spaces.
        if (i == 0)
            out += QLatin1Char(' ') + entry;
        else
            out += (m_count % 3 == 0 ? QStringLiteral("\n ") : QStringLiteral("  ")) + entry;
        ++m_count;
    }
    emit countChanged();
    return out;
}

// Sets the path itself, so callers fill in only the document. Reprint is disabled until the last
// of the board's queued jobs has reported.
void StakeBoard::queuePrint(PrintJob job, std::function<void(const PrintResult &)> done)
{
    job.path = m_path;
    ++m_printJobs;
    m_rePrintBtn->setInteractable(false);
    PrintQueue::Watch watch;
    watch.context = this;
    watch.done = [this, done = std::move(done)](const PrintResult &r) {
        // Counted for failed prints as well, and before done runs, so the callback already finds
        // the button in its new state.
        if (--m_printJobs == 0)
            m_rePrintBtn->setInteractable(true);
        if (done)
            done(r);
    };
    PrintQueue::instance()->submit(std::move(job), std::move(watch));
}
