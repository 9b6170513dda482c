#include "history/HistoryController.h"

#include "core/SaleCheck.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"
#include "print/ReportDocument.h"
#include "history/TicketLookup.h"
#include "print/PrintQueue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <limits>

namespace {
// Shared by all history controllers: once set, it replaces the system date for each of them. While
// it is empty, today() uses QDate::currentDate().
std::function<QDate()> g_today;

// A cancellation whose answer was lost, as the server's ticket list settles it.
const QString kCancelChecking = QStringLiteral("No answer to the cancellation of ticket %1. Asking the server...");
const QString kCancelStillChecking = QStringLiteral("Still checking whether ticket %1 is cancelled. Do not refund it yet.");
const QString kCancelDone = QStringLiteral("Ticket %1 is cancelled.");
const QString kCancelNotDone = QStringLiteral("Ticket %1 was not cancelled: it is still valid.");
const QString kCancelUnknown = QStringLiteral("Cancellation of ticket %1 unknown. Open Tickets again to check.");

// The question before a cancellation, and what a find says.
const QString kCancelQuestion = QStringLiteral("Cancel ticket %1 with a total of %2?");
const QString kFindLooking = QStringLiteral("Looking for ticket %1...");
const QString kFindFound = QStringLiteral("Ticket %1 found.");
const QString kFindFoundClosed = QStringLiteral("Ticket %1 found. Its draw is over: it can no longer be cancelled.");
const QString kFindNotListed = QStringLiteral("No ticket %1 in this game's ticket list.");
const QString kFindAmbiguous = QStringLiteral("More than one ticket reads %1 but for the case of its letters: type it exactly as printed.");
const QString kFindUnknown = QStringLiteral("The ticket list could not be read: whether ticket %1 is in it is unknown. Try again.");
const QString kFindTooLong = QStringLiteral("Not a ticket id: longer than %1 characters.");
const QString kFindBadCharacter = QStringLiteral("Not a ticket id: it holds characters no printed ticket id has.");

// Whether two draw ids name the same draw: the same whole number, or the same text.
bool sameDraw(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const qint64 x = a.trimmed().toLongLong(&okA, 10);
    const qint64 y = b.trimmed().toLongLong(&okB, 10);
    return okA && okB ? x == y : a.trimmed() == b.trimmed();
}

// A ticket's draw time: a decimal whole number that fits in 32 bits, as a number or as
// digits in a string. Anything else has no time to show.
bool drawTime32(const QJsonValue &v, qint64 *out)
{
    if (v.isDouble()) {
        bool ok = false;
        const qint64 n = Answer::integerOf(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &ok);
        // Comparing back with the double refuses fractions: no whole n equals 1700000000.5. Every
        // 32-bit integer is exact as a double, so a valid time is never lost here.
        if (!ok || double(n) != v.toDouble())
            return false;
        *out = n;
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        // Base 10 reads "010" as 10, not as octal. Empty text, "12.5" or a number beyond int
        // leaves ok false and *out untouched.
        const int n = v.toString().trimmed().toInt(&ok, 10);
        if (ok)
            *out = n;
        return ok;
    }
    return false;
}

// How many entries a value holds: the length of an array or object, 0 for a plain value.
qsizetype childEntries(const QJsonValue &v)
{
    if (v.isArray())
        return v.toArray().size();
    if (v.isObject())
        return v.toObject().size();
    return 0;
}

// The answers of the lists and reports do not look at "message"; they only need to be a
// JSON object. An answer that is no object at all leaves everything as it stands.
bool readable(const ServerReply &r)
{
    if (r.transferFailed)
        return false; // the error text is already in the log
    if (r.answer.kind() != Answer::Kind::Object) {
        qCWarning(lcHistory) << "answer is not a JSON object; ignored";
        return false;
    }
    return true;
}
} // namespace

HistoryController::HistoryController(Scene *scene, const GameDefinition &game)
    : Controller(scene),
      m_def(game),
      m_table(game.history),
      m_ownWindow(new Panel(this)),
      m_historyWindow(m_ownWindow),
      m_ticketView(new Panel(this, true)),
      m_resultView(new Panel(this)),
      m_reportView(new Panel(this)),
      m_name(new TextLabel(this)),
      m_sales(new TextLabel(this)),
      m_win(new TextLabel(this)),
      m_claim(new TextLabel(this)),
      m_end(new TextLabel(this)),
      m_comm(new TextLabel(this)),
      m_ntp(new TextLabel(this)),
      m_cancelNotice(new TextLabel(this)),
      m_ownGameid(new TextLabel(this)),
      m_gameidText(m_ownGameid),
      m_dateRange(new DateRange(this)),
      m_results(new ListContainer(this)),
      m_tickets(new ListContainer(this)),
      m_findNotice(new TextLabel(this)),
      m_cancelConfirm(new Panel(this)),
      m_cancelQuestion(new TextLabel(this))
{
    m_formdate = TimeText::shortDate(today());
    m_todate = m_formdate;
    watchWindow();
}

void HistoryController::setHistoryWindow(Panel *p)
{
    Panel *next = p ? p : m_ownWindow;
    if (next == m_historyWindow)
        return;
    m_historyWindow = next;
    watchWindow();
    emit historyWindowChanged();
}

// A window that goes (closed, the draw moment, the lobby) takes its open question and its
// find with it: nothing is confirmed for a ticket the agent no longer sees.
void HistoryController::watchWindow()
{
    disconnect(m_windowWatch);
    disconnect(m_gameidWatch);
    if (m_historyWindow) {
        m_windowWatch = connect(m_historyWindow, &Panel::shownChanged, this, [this] {
            if (m_historyWindow && !m_historyWindow->shown()) {
                KeepTicket();
                ClearFind();
            }
        });
    }
    // A new draw shown closes the found ticket's draw for cancelling.
    if (m_gameidText) {
        m_gameidWatch = connect(m_gameidText, &TextLabel::textChanged, this, [this] {
            if (m_found)
                showFindOutcome();
        });
    }
}

void HistoryController::setGameidText(TextLabel *l)
{
    TextLabel *next = l ? l : m_ownGameid;
    if (next == m_gameidText)
        return;
    m_gameidText = next;
    watchWindow();
    emit gameidTextChanged();
}

void HistoryController::setToday(std::function<QDate()> today) { g_today = std::move(today); }
QDate HistoryController::today() { return g_today ? g_today() : QDate::currentDate(); }

QDateTime HistoryController::UnixTimeStampToDateTime(qint64 unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}

// The row layout as a map for QML. Apart from childCount and the two lists, each value is the
// index of a child in the row, and -1 marks one this game's row does not have. The captions run
// parallel to the stake indexes.
QVariantMap HistoryController::ticketLayout() const
{
    const TicketRowLayout &r = m_table.ticketRow;
    QVariantList stakes;
    for (int p : r.stakeLabels)
        stakes.append(p);
    return {
        {QStringLiteral("childCount"), r.childCount},
        {QStringLiteral("cancel"), r.cancelButton},
        {QStringLiteral("id"), r.idLabel},
        {QStringLiteral("time"), r.timeLabel},
        {QStringLiteral("result"), r.resultLabel},
        {QStringLiteral("multiplier"), r.multiplierLabel},
        {QStringLiteral("total"), r.totalLabel},
        {QStringLiteral("won"), r.wonLabel},
        {QStringLiteral("gameId"), r.gameIdLabel},
        {QStringLiteral("stakes"), stakes},
        {QStringLiteral("stakeCaptions"), r.stakeCaptions},
    };
}

void HistoryController::start()
{
    m_path = StaticStrings::dataDir + QStringLiteral("/Ticket.pdf");
    emit pathChanged();
    // Tickets whose cancellation an earlier screen could not settle are known before any
    // list is filled, so that none of them is offered for cancelling again.
    const QString agent = StoredSettings::getString(QStringLiteral("uname"));
    const QList<UnsettledCancellation> unsettled =
        agent.isEmpty() ? QList<UnsettledCancellation>() : SaleCheck::unsettledCancellations(m_def.code, agent);
    for (const UnsettledCancellation &c : unsettled)
        m_checking.insert(c.ticketId);
    GetResults();
    GetTickets();
    getTodayReport();
    resumeCancellationChecks(unsettled);
}

// ---- views

void HistoryController::CloseHistory()
{
    if (m_historyWindow)
        m_historyWindow->hide();
}

// Shows one of the three views and hides the other two; a panel that is none of them would hide
// all three.
void HistoryController::showOnly(Panel *view)
{
    for (Panel *p : {m_ticketView, m_resultView, m_reportView})
        p->setShown(p == view);
}

void HistoryController::OpenTicketView()
{
    ClearFind();
    // A cancellation still being checked keeps saying so.
    if (m_checking.isEmpty())
        m_cancelNotice->setText(QString());
    GetTickets();
    showOnly(m_ticketView);
}

void HistoryController::OpenResultView()
{
    GetResults();
    showOnly(m_resultView);
}

void HistoryController::OpenReportView()
{
    showOnly(m_reportView);
    getTodayReport();
}

// ---- results list

void HistoryController::GetResults()
{
    MyExtension::ClearChildren(m_results);
    if (!m_table.resultsLog.isEmpty())
        qCInfo(lcHistory).noquote() << m_table.resultsLog;
    call(Protocol::allResults(m_def.script()), [this](const ServerReply &r) {
        if (!readable(r))
            return;
        const QJsonArray results = r.answer.array(QStringLiteral("results"));
        qCInfo(lcHistory).noquote() << "-->" + QString::number(results.size());
        // The newest draw leads the answer and is not listed.
        for (qsizetype i = 1; i < results.size(); ++i) {
            if (!results.at(i).isObject()) {
                qCWarning(lcHistory) << "result entry" << i << "is not an object; skipped";
                continue;
            }
            fillResultRow(m_results->addRow(ResultRow::kinds()), results.at(i).toObject());
        }
    });
}

// game_id is also the draw's time stamp, shown here in local time. A ratio of 3 reads "3 X", while
// 1 or less reads "N". A result code outside the game's cards gives an empty card text, because
// cardName returns an empty string for it.
void HistoryController::fillResultRow(ListRow *row, const QJsonObject &entry) const
{
    const QDateTime local = UnixTimeStampToDateTime(Answer::integerOf(entry.value(QStringLiteral("game_id")))).toLocalTime();
    row->label(ResultRow::Time)->setText(TimeText::ticketTimeText(local));
    const QJsonValue ratio = entry.value(QStringLiteral("ratio"));
    row->label(ResultRow::Multiplier)->setText(Answer::integerOf(ratio) > 1 ? Answer::textOf(ratio) + QStringLiteral(" X")
                                                                             : QStringLiteral("N"));
    row->label(ResultRow::Card)->setText(m_table.cardName(Answer::integerOf(entry.value(QStringLiteral("result")))));
}

// ---- tickets list and cancellation

void HistoryController::GetTickets()
{
    MyExtension::ClearChildren(m_tickets);
    call(Protocol::userTickets(m_def.script(), StoredSettings::getString(QStringLiteral("uname"))),
         [this](const ServerReply &r) { fillTickets(r); });
}

QVector<HistoryController::ListedTicket> HistoryController::fillTickets(const ServerReply &r)
{
    QVector<ListedTicket> added;
    if (!readable(r))
        return added;
    const QJsonArray tickets = r.answer.array(QStringLiteral("tickets"));
    qCInfo(lcHistory).noquote() << "-->" + QString::number(tickets.size());
    const TicketRowLayout &layout = m_table.ticketRow;
    const QVector<ListRow::Kind> kinds = layout.kinds();
    for (const QJsonValue &t : tickets) {
        if (!t.isObject()) {
            qCWarning(lcHistory) << "ticket entry is not an object; skipped";
            continue;
        }
        const QJsonObject ticket = t.toObject();
        ListRow *row = m_tickets->addRow(kinds);
        fillTicketRow(row, ticket);
        const QString id = Answer::textOf(ticket.value(QStringLiteral("id")));
        const QString total = Answer::textOf(ticket.value(QStringLiteral("total")));
        const int button = layout.cancelButton;
        // A ticket whose cancellation is still being checked is not cancelled again meanwhile.
        if (m_checking.contains(id))
            row->button(button)->setInteractable(false);
        // The button asks first; the confirmation sends (askCancel, ConfirmCancel).
        row->onPressed(button, [this, row, button, id, total] { askCancel(row, button, id, total); });
        added.append({row, id, Answer::textOf(ticket.value(QStringLiteral("game_id")))});
    }
    return added;
}

// Copies the plain cells first, then sets the labels that need working out. timeLabel and
// resultLabel are used without a check, so each game's layout has to set them; multiplierLabel may
// stay at -1.
void HistoryController::fillTicketRow(ListRow *row, const QJsonObject &ticket) const
{
    const TicketRowLayout &layout = m_table.ticketRow;
    for (const TicketCell &c : layout.cells)
        row->label(c.position)->setText(c.prefix + Answer::textOf(ticket.value(c.key)));

    qint64 seconds = 0;
    // A game_id that is no 32-bit whole number blanks the time but keeps the row, so the ticket
    // can still be read and cancelled.
    if (drawTime32(ticket.value(QStringLiteral("game_id")), &seconds))
        row->label(layout.timeLabel)->setText(TimeText::ticketListText(UnixTimeStampToDateTime(seconds).toLocalTime()));
    else
        row->label(layout.timeLabel)->setText(QString());

    const QJsonValue xratio = ticket.value(QStringLiteral("xratio"));
    const bool multiplied = Answer::integerOf(xratio) > 1;
    const QString card = m_table.cardName(Answer::integerOf(ticket.value(QStringLiteral("result"))));
    // With prefix "Result: ", card KH and xratio 2, the label reads "Result: KH 2X" if
    // multiplierInResult is set, and "Result: KH" if it is not. With no valid result code, only
    // the prefix remains.
    QString result = layout.resultPrefix + card;
    if (layout.multiplierInResult && multiplied)
        result += QLatin1Char(' ') + Answer::textOf(xratio) + QLatin1Char('X');
    row->label(layout.resultLabel)->setText(result);
    if (layout.multiplierLabel >= 0)
        row->label(layout.multiplierLabel)->setText(multiplied ? Answer::textOf(xratio) + QStringLiteral(" X") : QStringLiteral("N"));
}

void HistoryController::askCancel(ListRow *row, int button, const QString &id, const QString &total)
{
    const Button *b = row->button(button);
    if (!b || !b->interactable())
        return;
    disconnect(m_askedGone);
    m_askedRow = row;
    m_askedButton = button;
    m_askedId = id;
    m_askedTotal = total;
    // The list rebuilt under the question takes it away: its row, and the button that
    // would be disabled, are gone.
    m_askedGone = connect(row, &QObject::destroyed, this, [this] {
        qCInfo(lcHistory).noquote() << "ticket" << m_askedId << "left the list before its cancellation was confirmed";
        closeConfirmation();
    });
    m_cancelQuestion->setText(kCancelQuestion.arg(id, total));
    m_cancelConfirm->show();
}

void HistoryController::ConfirmCancel()
{
    if (!m_cancelConfirm->shown())
        return;
    const QPointer<ListRow> row = m_askedRow;
    const int button = m_askedButton;
    const QString id = m_askedId;
    const QString total = m_askedTotal;
    closeConfirmation();
    Button *b = row ? row->button(button) : nullptr;
    if (!b || !b->interactable())
        return;
    // One press per button: only a rebuilt list brings a new one.
    b->setInteractable(false);
    Cancle(id, total);
}

void HistoryController::KeepTicket()
{
    if (!m_cancelConfirm->shown())
        return;
    qCInfo(lcHistory).noquote() << "ticket" << m_askedId << "kept";
    closeConfirmation();
}

void HistoryController::closeConfirmation()
{
    disconnect(m_askedGone);
    m_askedRow = nullptr;
    m_askedButton = -1;
    m_askedId.clear();
    m_askedTotal.clear();
    m_cancelConfirm->hide();
    m_cancelQuestion->setText(QString());
}

// a is the ticket's id and b its total, as the row's button handler passes them.
void HistoryController::Cancle(const QString &a, const QString &b)
{
    qCInfo(lcHistory).noquote() << QStringLiteral("Cancle Button Pressed ticket id") + a;
    CancleTickets(a, b);
}

void HistoryController::CancleTickets(const QString &a, const QString &b)
{
    const QString gameId = m_gameidText ? m_gameidText->text() : QString();
    m_cancelNotice->setText(QString());
    const double sentAt = FrameClock::instance()->seconds();
    const qint64 sentAtMs = SaleCheck::wallClockMs();
    const QString agent = StoredSettings::getString(QStringLiteral("uname"));
    call(Protocol::cancelTicket(m_def.script(), agent, a, b, gameId),
         [this, a, agent, sentAt, sentAtMs](const ServerReply &r) {
             if (r.transferFailed && r.outcomeUnknown()) {
                 qCWarning(lcHistory).noquote() << "cancellation of" << a << "sent, outcome unknown:" << r.errorText;
                 UnsettledCancellation c;
                 c.agent = agent;
                 c.game = m_def.code;
                 c.ticketId = a;
                 c.sentAtMs = sentAtMs;
                 SaleCheck::keepCancellation(c);
                 m_checking.insert(a);
                 setCancelNotice(kCancelChecking.arg(a), StatusColor::pending());
                 settleCancellation(a, SaleCheck::Settling(sentAt));
                 return;
             }
             if (r.transferFailed || r.rejected())
                 return;
             if (r.success()) {
                 GetTickets();
                 emit balanceChanged();
                 return;
             }
             qCInfo(lcHistory).noquote() << QStringLiteral("Test id") + r.answer.message();
         });
}

// The list holds the tickets that are not cancelled: the ticket is cancelled when it is gone
// from a list the server gave, at any time. Still listed, it is still valid only in a list
// asked for after the settle time (the server may commit the cancellation a moment late);
// until then the list is asked again and the list shown is left as it is, the pressed button
// unusable. The list shown is rebuilt from the answer that settles it.
void HistoryController::settleCancellation(const QString &ticketId, SaleCheck::Settling settling)
{
    const bool final = settling.final();
    const QString agent = StoredSettings::getString(QStringLiteral("uname"));
    call(Protocol::userTickets(m_def.script(), agent),
         [this, ticketId, agent, settling, final](const ServerReply &r) mutable {
             const std::optional<bool> found = r.transferFailed ? std::nullopt : SaleCheck::listed(r.answer, ticketId);
             const bool read = found.has_value(), listed = found.value_or(false);
             const QString why = !read ? (r.transferFailed ? r.errorText : QStringLiteral("no ticket list"))
                                 : listed ? QStringLiteral("still listed")
                                          : QStringLiteral("no longer listed");
             qCInfo(lcHistory).noquote() << "cancellation of" << ticketId << (final ? "found out:" : "looked for:") << why;
             if (!final && (!read || listed)) {
                 setCancelNotice(kCancelStillChecking.arg(ticketId), StatusColor::pending());
                 const double wait = settling.next();
                 after(wait, [this, ticketId, settling] { settleCancellation(ticketId, settling); });
                 return;
             }
             SaleCheck::dropCancellation(m_def.code, agent, ticketId);
             m_checking.remove(ticketId);
             if (!read) {
                 setCancelNotice(kCancelUnknown.arg(ticketId), StatusColor::refused());
                 return;
             }
             MyExtension::ClearChildren(m_tickets);
             fillTickets(r);
             if (listed) {
                 setCancelNotice(kCancelNotDone.arg(ticketId), StatusColor::refused());
                 return;
             }
             setCancelNotice(kCancelDone.arg(ticketId), StatusColor::done());
             emit balanceChanged();
         });
}

void HistoryController::resumeCancellationChecks(const QList<UnsettledCancellation> &unsettled)
{
    for (const UnsettledCancellation &c : unsettled) {
        qCInfo(lcHistory).noquote() << "cancellation of" << c.ticketId << "sent before this screen opened: still checking";
        setCancelNotice(kCancelStillChecking.arg(c.ticketId), StatusColor::pending());
        settleCancellation(c.ticketId, SaleCheck::Settling::resumed(c.sentAtMs));
    }
}

void HistoryController::setCancelNotice(const QString &text, const QColor &color)
{
    m_cancelNotice->setText(text);
    m_cancelNotice->setColor(color);
}

// ---- finding a ticket by its id

int HistoryController::findMaxLength() { return TicketLookup::kMaxLength; }

// The list is asked anew, so that a ticket sold a moment ago is found; its answer replaces
// the list shown. An answer for an earlier find is dropped: the last id typed is the one
// shown.
void HistoryController::FindTicket(const QString &text)
{
    const TicketLookup::Query q = TicketLookup::read(text);
    if (q.read == TicketLookup::Read::Empty)
        return;
    ++m_findSerial;
    m_finding = true;
    m_findId = q.id;
    setFound(nullptr, QString());
    showOnly(m_ticketView);
    switch (q.read) {
    case TicketLookup::Read::TooLong:
        setFindNotice(kFindTooLong.arg(TicketLookup::kMaxLength), StatusColor::refused());
        return;
    case TicketLookup::Read::BadCharacter:
        setFindNotice(kFindBadCharacter, StatusColor::refused());
        return;
    default:
        break;
    }
    qCInfo(lcHistory).noquote() << "looking for ticket" << q.id;
    setFindNotice(kFindLooking.arg(q.id), StatusColor::pending());
    const quint64 serial = m_findSerial;
    call(Protocol::userTickets(m_def.script(), StoredSettings::getString(QStringLiteral("uname"))),
         [this, serial](const ServerReply &r) {
             if (serial != m_findSerial)
                 return;
             settleFind(r);
         });
}

void HistoryController::settleFind(const ServerReply &r)
{
    // A list that cannot be read says nothing of the ticket; the list shown stays.
    if (!readable(r) || !r.answer.value(QStringLiteral("tickets")).isArray()) {
        setFindNotice(kFindUnknown.arg(m_findId), StatusColor::refused());
        return;
    }
    MyExtension::ClearChildren(m_tickets);
    const QVector<ListedTicket> listed = fillTickets(r);
    QStringList ids;
    for (const ListedTicket &t : listed)
        ids.append(t.id);
    const TicketLookup::Found f = TicketLookup::match(ids, m_findId);
    qCInfo(lcHistory).noquote() << "ticket" << m_findId
                                << (f.match == TicketLookup::Match::Found       ? "found"
                                    : f.match == TicketLookup::Match::Ambiguous ? "ambiguous"
                                                                                : "not listed");
    if (f.match == TicketLookup::Match::Found) {
        m_findId = listed.at(f.index).id;
        setFound(listed.at(f.index).row, listed.at(f.index).draw);
        return;
    }
    setFindNotice((f.match == TicketLookup::Match::Ambiguous ? kFindAmbiguous : kFindNotListed).arg(m_findId),
                  StatusColor::refused());
}

void HistoryController::setFound(ListRow *row, const QString &draw)
{
    disconnect(m_foundGone);
    m_found = row;
    m_foundDraw = draw;
    // The found row goes with the list it belongs to (a cancellation accepted, the list
    // asked again): the find ends and the rebuilt list is shown.
    if (row)
        m_foundGone = connect(row, &QObject::destroyed, this, [this] { ClearFind(); });
    showFindOutcome();
}

void HistoryController::showFindOutcome()
{
    if (m_found)
        setFindNotice((foundCancellable() ? kFindFound : kFindFoundClosed).arg(m_findId),
                      foundCancellable() ? StatusColor::done() : StatusColor::figure());
    emit findChanged();
}

// Cancelling is offered while the ticket's draw is the one the draw screen shows; when
// either id is unknown, the server decides.
bool HistoryController::foundCancellable() const
{
    if (!m_found)
        return false;
    const QString current = m_gameidText ? m_gameidText->text() : QString();
    if (current.trimmed().isEmpty() || m_foundDraw.trimmed().isEmpty())
        return true;
    return sameDraw(current, m_foundDraw);
}

void HistoryController::ClearFind()
{
    ++m_findSerial;
    const bool was = m_finding || m_found;
    m_finding = false;
    m_findId.clear();
    disconnect(m_foundGone);
    m_found = nullptr;
    m_foundDraw.clear();
    m_findNotice->setText(QString());
    if (was)
        emit findChanged();
}

void HistoryController::setFindNotice(const QString &text, const QColor &color)
{
    m_findNotice->setText(text);
    m_findNotice->setColor(color);
}

// ---- reports

void HistoryController::getTodayReport()
{
    // The date is read once, so both ends belong together even if midnight passes in between. The
    // end is the following day, and addDays carries it over the end of a month or year.
    const QDate d = today();
    sendReport(TimeText::isoDate(d), TimeText::isoDate(d.addDays(1)));
}

void HistoryController::ShowReport()
{
    qCInfo(lcHistory).noquote() << m_dateRange->fromText() + QStringLiteral("StartDate");
    if (m_dateRange->complete())
        getReport();
}

void HistoryController::getReport()
{
    // Checked here as well as in ShowReport, so a direct call with a half-chosen range sends no
    // empty date.
    if (!m_dateRange->complete())
        return;
    const QString from = m_dateRange->fromText();
    const QString to = m_dateRange->toText();
    // PrintReport puts these copies on the document, so later edits in the date picker do not
    // reach it until another report is asked for.
    m_formdate = from;
    m_todate = to;
    emit rangeChanged();
    if (!m_table.reportLog.isEmpty())
        qCInfo(lcHistory).noquote() << m_table.reportLog;
    sendReport(from, to);
}

void HistoryController::sendReport(const QString &startDate, const QString &endDate)
{
    call(Protocol::report(m_def.script(), StoredSettings::getString(QStringLiteral("uname")), startDate, endDate),
         [this](const ServerReply &r) {
             if (readable(r))
                 fillReport(r.answer);
         });
}

void HistoryController::fillReport(const Answer &a)
{
    // Counts the entries inside tsales, not its amount: a plain number logs "-->0" whatever the
    // sales are.
    qCInfo(lcHistory).noquote() << "-->" + QString::number(childEntries(a.value(QStringLiteral("tsales"))));
    // The name is the stored "uname", the same value the request was sent with, and is not taken
    // from the answer.
    m_name->setText(StoredSettings::getString(QStringLiteral("uname")));
    m_sales->setText(a.text(QStringLiteral("tsales")));
    m_win->setText(a.text(QStringLiteral("twins")));
    m_claim->setText(a.text(QStringLiteral("twins")));
    m_end->setText(a.text(QStringLiteral("end")));
    m_comm->setText(a.text(QStringLiteral("tcomission")));
    m_ntp->setText(a.text(QStringLiteral("ntp")));
}

void HistoryController::setPrinting(bool on)
{
    // Repeated calls with the same value are harmless, so both print callbacks may clear the flag
    // without a second signal.
    if (on == m_printing)
        return;
    m_printing = on;
    emit printingChanged();
}

void HistoryController::PrintReport()
{
    // One press, one report: a press while this report waits or prints is ignored.
    if (m_printing) {
        qCInfo(lcPrint) << "a report is still printing; press ignored";
        return;
    }
    // The texts are copied at the press, so a report answer that arrives while the job waits in
    // the queue does not change what is printed.
    ReportInputs in;
    in.title = m_table.documentTitle;
    in.today = TimeText::shortDate(today());
    in.fromDate = m_formdate;
    in.toDate = m_todate;
    in.agent = m_name->text();
    in.sales = m_sales->text();
    in.win = m_win->text();
    in.claim = m_claim->text();
    in.end = m_end->text();
    in.comm = m_comm->text();
    in.ntp = m_ntp->text();
    // The document is written when the print queue reaches it: never over a ticket that
    // is still printing.
    PrintJob job;
    job.path = m_path;
    job.document = in;
    PrintQueue::Watch watch;
    watch.context = this;
    watch.written = [this](const PrintResult &r) {
        // Without a document there is nothing left to print, so the report ends here. The flag is
        // cleared before the signal goes out, so that a slot answering it may call PrintReport
        // again at once.
        if (!r.written)
            setPrinting(false);
        emit reportWritten(r.written, r.error);
    };
    watch.done = [this](const PrintResult &r) {
        setPrinting(false);
        // A failed write was already announced through reportWritten, so reportPrinted speaks only
        // of documents that exist.
        if (r.written)
            emit reportPrinted(r.printed, r.error);
    };
    // Set before the job is handed over: if a callback ran during submit, setting the flag
    // afterwards would leave it on and block every later press.
    setPrinting(true);
    PrintQueue::instance()->submit(std::move(job), std::move(watch));
}
