#include "AdminCommands.h"

#include "api/Accounts.h"
#include "Backup.h"
#include "cli/CommandLine.h"
#include "games/GameRules.h"
#include "store/Store.h"
#include "testing/TestClock.h"
#include "testing/TestResults.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using CommandLine::fail;

namespace {

// What an action is given: the open database, the words after the command's name, the
// options, and the time its changes are recorded at.
struct Context
{
    QString command;
    QStringList words;
    const CommandLine::Options &options;
    const AdminCommands::Binary &binary;
    Store &store;
    Accounts *accounts = nullptr;
    TestClock *clock = nullptr; // test databases only
    qint64 nowSec = 0;
};

// What a command needs open before its action runs. UnlessUrl: the store for an SQLite
// file; nothing for a PostgreSQL URL (the action works from the URL alone).
enum class Opens { Nothing, Store, ForMigration, UnlessUrl };

struct Command
{
    QString name;
    QString arguments; // as the usage shows them
    QString help;
    int argumentCount; // -1: the action checks its own
    Opens opens;
    bool testOnly;
    std::function<int(Context &)> action; // the exit status
};

constexpr int kWrongLine = 2;
constexpr int kRefused = 1;

// Commands that rewrite history or move the clock exist for test databases only: the test
// fixture's environment switches them on; a production admin never meets them.
bool testCommandsAllowed() { return TestClock::enabled(); }

int refused(const QString &error)
{
    fail(error);
    return kRefused;
}

int wrongLine(const QString &error)
{
    fail(error);
    return kWrongLine;
}

int done(bool ok, const QString &error) { return ok ? 0 : refused(error); }

bool amount(const QString &text, qint64 *out)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,15}$"));
    if (!re.match(text).hasMatch()) {
        fail(QStringLiteral("%1 is not a whole number of points").arg(text));
        return false;
    }
    *out = text.toLongLong();
    return true;
}

QString readPasswordLine()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QString();
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString password(const Context &c)
{
    return c.options.values.contains(QStringLiteral("password")) ? c.options.values.value(QStringLiteral("password"))
                                                                  : readPasswordLine();
}

// "@<Unix seconds>[.fff]" or a local "yyyy-MM-ddThh:mm:ss[.zzz]".
bool parseClockTime(const QString &text, qint64 *ms)
{
    static const QRegularExpression unixTime(QStringLiteral("^@([0-9]{1,12})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = unixTime.match(text);
    if (m.hasMatch()) {
        *ms = m.captured(1).toLongLong() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toInt();
        return true;
    }
    static const QRegularExpression local(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,3})?$"));
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!local.match(text).hasMatch() || !at.isValid() || at.timeSpec() != Qt::LocalTime)
        return false;
    *ms = at.toMSecsSinceEpoch();
    return true;
}

// Whole or decimal seconds (at most three decimals), as milliseconds.
bool parseSeconds(const QString &text, qint64 *ms)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,9})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    *ms = m.captured(1).toLongLong() * 1000 + m.captured(2).leftJustified(3, QLatin1Char('0')).toInt();
    return true;
}

QJsonObject clockJson(const TestClock::Reading &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("mode"), TestClock::modeName(r.mode));
    o.insert(QStringLiteral("now_ms"), r.nowMs);
    o.insert(QStringLiteral("local"), QDateTime::fromMSecsSinceEpoch(r.nowMs).toString(Qt::ISODateWithMs));
    return o;
}

// Printable ASCII as it is, everything else as \xNN: a name can never move the cursor of
// the terminal the list is read on.
QString printable(const QString &text)
{
    QString out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString localTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// ---- The actions -------------------------------------------------------------------------

int migrate(Context &c)
{
    // Creates the schema in an empty database or brings it up to this program's version;
    // running it again changes nothing.
    int from = 0, to = 0;
    QString error;
    if (!c.store.migrate(&from, &to, &error))
        return refused(error);
    if (from == to)
        printf("schema version %d: up to date\n", to);
    else
        printf("schema version %d (was %d)\n", to, from);
    return 0;
}

int addAgent(Context &c)
{
    qint64 value = 0;
    if (!amount(c.words[1], &value))
        return kWrongLine;
    QString error;
    return done(c.accounts->add(c.words[0], password(c), value, &error), error);
}

int setPassword(Context &c)
{
    QString error;
    return done(c.accounts->setPassword(c.words[0], password(c), &error), error);
}

int setBalance(Context &c)
{
    qint64 value = 0;
    if (!amount(c.words[1], &value))
        return kWrongLine;
    QString error;
    return done(c.accounts->setBalance(c.words[0], value, c.nowSec, &error), error);
}

// credit and debit: the amount above 0 and the reason are the operator's word on the
// ledger, so both are read strictly.
int adjust(Context &c, int sign)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    const QString &amountText = c.words[1];
    if (!digits.match(amountText).hasMatch() || amountText.toLongLong() == 0)
        return wrongLine(QStringLiteral("%1 is not a whole number of points above 0").arg(amountText));
    if (!c.options.values.contains(QStringLiteral("reason")))
        return wrongLine(QStringLiteral("%1 needs --reason TEXT: why the balance changes, kept in the ledger").arg(c.command));
    const QString reason = c.options.values.value(QStringLiteral("reason")).trimmed();
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    if (reason.isEmpty())
        return wrongLine(QStringLiteral("the reason must not be empty"));
    if (reason.size() > 200)
        return wrongLine(QStringLiteral("the reason must be at most 200 characters"));
    if (control.match(reason).hasMatch())
        return wrongLine(QStringLiteral("the reason must be one line without control characters"));
    qint64 before = 0, after = 0;
    QString error;
    if (!c.accounts->adjust(c.words[0], sign * amountText.toLongLong(), c.command, reason, c.nowSec, &before, &after,
                            &error))
        return refused(error);
    printf("%s: %lld -> %lld\n", qPrintable(printable(c.words[0])), before, after);
    return 0;
}

int setBarred(Context &c, bool barred)
{
    QString error;
    return done(c.accounts->setBarred(c.words[0], barred, &error), error);
}

int unbind(Context &c)
{
    QString error;
    return done(c.accounts->unbind(c.words[0], &error), error);
}

// "KEY=0|1" for every game's switch, in the games' order.
QStringList switchForms()
{
    QStringList forms;
    for (const QString &k : GameRules::switchKeys())
        forms.append(k + QStringLiteral("=0|1"));
    return forms;
}

int setGames(Context &c)
{
    const QStringList &w = c.words;
    if (w.isEmpty())
        return wrongLine(QStringLiteral("set-games takes a name and switches"));
    QHash<QString, int> switches;
    static const QRegularExpression re(QStringLiteral("^([a-z0-9_]+)=([01])$"));
    for (int i = 1; i < w.size(); ++i) {
        const QRegularExpressionMatch m = re.match(w[i]);
        if (!m.hasMatch() || !GameRules::switchKeys().contains(m.captured(1)))
            return wrongLine(QStringLiteral("%1 is not one of %2").arg(w[i], switchForms().join(QLatin1String(", "))));
        switches.insert(m.captured(1), m.captured(2).toInt());
    }
    QString error;
    return done(c.accounts->setGames(w[0], switches, &error), error);
}

int setCommission(Context &c)
{
    // A percentage with at most two decimals, kept as hundredths of a percent.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,3})(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = re.match(c.words[1]);
    if (!m.hasMatch())
        return wrongLine(QStringLiteral("%1 is not a percentage").arg(c.words[1]));
    const int bp = m.captured(1).toInt() * 100 + m.captured(2).leftJustified(2, QLatin1Char('0')).toInt();
    QString error;
    return done(c.accounts->setCommission(c.words[0], bp, &error), error);
}

int show(Context &c)
{
    QJsonObject o;
    QString error;
    if (!c.accounts->show(c.words[0], &o, &error))
        return refused(error);
    printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Indented).constData());
    return 0;
}

int list(Context &c)
{
    QList<Agent> agents;
    QString error;
    if (!c.accounts->list(&agents, &error))
        return refused(error);
    const QStringList header = {QStringLiteral("NAME"), QStringLiteral("BALANCE"), QStringLiteral("STATE"),
                                QStringLiteral("GAMES OFF"), QStringLiteral("LAST LOGIN")};
    QList<QStringList> rows = {header};
    for (const Agent &a : agents) {
        QStringList state;
        if (a.barred)
            state << QStringLiteral("barred");
        if (a.lockedUntil > c.nowSec)
            state << QStringLiteral("locked until ") + localTime(a.lockedUntil);
        QStringList off;
        for (const QString &k : GameRules::switchKeys())
            if (a.switches.value(k) != 0)
                off << k;
        QString login = QStringLiteral("never");
        if (!a.loginAddress.isNull())
            login = printable(a.loginAddress) + (a.loginAt > 0 ? QLatin1Char(' ') + localTime(a.loginAt) : QString());
        rows.append({printable(a.name), QString::number(a.balance),
                     state.isEmpty() ? QStringLiteral("ok") : state.join(QLatin1String(", ")),
                     off.isEmpty() ? QStringLiteral("-") : off.join(QLatin1Char(',')), login});
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList &r : rows)
        for (int i = 0; i < r.size(); ++i)
            widths[i] = std::max(widths[i], r[i].size());
    for (const QStringList &r : rows) {
        QString line;
        for (int i = 0; i < r.size(); ++i) {
            if (i == 1)
                line += r[i].rightJustified(widths[i]); // figures line up on the right
            else
                line += i + 1 < r.size() ? r[i].leftJustified(widths[i]) : r[i];
            if (i + 1 < r.size())
                line += QStringLiteral("  ");
        }
        printf("%s\n", qPrintable(line));
    }
    return 0;
}

int check(Context &c)
{
    QStringList faults;
    QString error;
    const bool ok = c.accounts->check(&faults, &error);
    for (const QString &f : faults)
        fprintf(stderr, "%s\n", qPrintable(f));
    if (!ok)
        return refused(error.isEmpty() ? QStringLiteral("%1 fault(s) in the ledger").arg(faults.size()) : error);
    printf("ledger ok\n");
    return 0;
}

int backup(Context &c)
{
    const QString &file = c.words[0];
    if (!c.accounts) {
        QString steps, error;
        if (!Backup::postgresSteps(c.options.values.value(QStringLiteral("db")), file, &steps, &error))
            return refused(error);
        printf("%s", qPrintable(steps));
        return refused(QStringLiteral("no backup was written: a PostgreSQL database is copied with pg_dump, as above"));
    }
    Backup::Copied copied;
    QString error;
    if (!Backup::sqlite(c.store, file, &copied, &error))
        return refused(error);
    printf("backup written to %s: %lld agents, %lld tickets, %lld bytes; integrity ok, ledger ok\n",
           qPrintable(file), copied.agents, copied.tickets, copied.bytes);
    return 0;
}

int backdateTicket(Context &c)
{
    // Moves a ticket's purchase time (and its purchase entry's) to a local date and time,
    // so that reports over past days have something to count.
    qint64 ticketId = 0;
    const QDateTime at = QDateTime::fromString(c.words[1], Qt::ISODate);
    if (!amount(c.words[0], &ticketId))
        return kWrongLine;
    if (!at.isValid() || at.timeSpec() != Qt::LocalTime)
        return wrongLine(QStringLiteral("%1 is not a local yyyy-MM-ddThh:mm:ss").arg(c.words[1]));
    const qint64 secs = at.toSecsSinceEpoch();
    Store &store = c.store;
    const Store::Written written = store.write([&] {
        qint64 affected = 0;
        return store.run(QStringLiteral("UPDATE tickets SET created_at = ? WHERE id = ?"), {secs, ticketId}, nullptr,
                         &affected)
            && affected == 1
            && store.run(QStringLiteral("UPDATE ledger SET created_at = ? WHERE ticket_id = ? AND kind = 'purchase'"),
                         {secs, ticketId});
    });
    if (written == Store::Written::Kept)
        return 0;
    return refused(written == Store::Written::Failed ? store.lastError() : QStringLiteral("no ticket %1").arg(ticketId));
}

int drawResult(Context &c)
{
    // The draw GID of GAME, not decided yet, will be decided with the card CODE and the
    // multiplier RATIO (1 unless given).
    const QStringList &w = c.words;
    if (w.size() != 3 && w.size() != 4)
        return wrongLine(QStringLiteral("draw-result takes GAME GID CODE [RATIO]"));
    const GameRules *game = GameRules::byCode(w[0]);
    qint64 gid = 0, code = 0, ratio = 1;
    if (!game)
        return wrongLine(QStringLiteral("%1 is not a game").arg(w[0]));
    if (!amount(w[1], &gid) || !amount(w[2], &code) || (w.size() == 4 && !amount(w[3], &ratio)))
        return kWrongLine;
    QString error;
    return done(TestResults::set(c.store, *game, gid, int(qMin<qint64>(code, 1 << 20)), int(qMin<qint64>(ratio, 1 << 20)),
                                 &error),
                error);
}

int clock(Context &c)
{
    // Shows, sets, stops, starts or moves the clock every process on this database reads;
    // prints the clock afterwards.
    const QStringList &w = c.words;
    const QString what = w.value(0);
    auto expect = [&](int count) {
        if (w.size() == count)
            return true;
        fail(QStringLiteral("clock takes %1 argument(s)").arg(count));
        return false;
    };
    qint64 ms = 0;
    bool ok = false;
    QString error;
    if (what == QLatin1String("show") || what == QLatin1String("run") || what == QLatin1String("freeze")) {
        if (!expect(1))
            return kWrongLine;
        ok = what == QLatin1String("show") || (what == QLatin1String("run") ? c.clock->run(&error) : c.clock->freeze(&error));
    } else if (what == QLatin1String("set")) {
        if (!expect(2))
            return kWrongLine;
        if (!parseClockTime(w[1], &ms))
            return wrongLine(QStringLiteral("%1 is not @UNIXSECONDS[.fff] or a local yyyy-MM-ddThh:mm:ss[.zzz]").arg(w[1]));
        ok = c.clock->set(ms, &error);
    } else if (what == QLatin1String("advance")) {
        if (!expect(2))
            return kWrongLine;
        if (!parseSeconds(w[1], &ms) || ms == 0)
            return wrongLine(QStringLiteral("%1 is not a number of seconds above 0").arg(w[1]));
        ok = c.clock->advance(ms, &error);
    } else {
        return wrongLine(QStringLiteral("clock takes show, set TIME, advance SECONDS, run or freeze"));
    }
    TestClock::Reading now;
    if (ok && (ok = c.clock->read(&now, &error)))
        printf("%s\n", QJsonDocument(clockJson(now)).toJson(QJsonDocument::Compact).constData());
    return done(ok, error);
}

int help(Context &c);

const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        {QStringLiteral("migrate"), QString(), QStringLiteral("creates the schema or brings it up to this program's version"),
         0, Opens::ForMigration, false, migrate},
        {QStringLiteral("add-agent"), QStringLiteral("NAME BALANCE [--password P]"),
         QStringLiteral("a new agent; the password from stdin unless given"), 2, Opens::Store, false, addAgent},
        {QStringLiteral("set-password"), QStringLiteral("NAME [--password P]"),
         QStringLiteral("a new password (stdin unless given); also clears a lock"), 1, Opens::Store, false, setPassword},
        {QStringLiteral("set-balance"), QStringLiteral("NAME AMOUNT"),
         QStringLiteral("sets the balance through the ledger (an adjust entry)"), 2, Opens::Store, false, setBalance},
        {QStringLiteral("credit"), QStringLiteral("NAME AMOUNT --reason TEXT"),
         QStringLiteral("adds points through the ledger, the reason kept with them"), 2, Opens::Store, false,
         [](Context &c) { return adjust(c, 1); }},
        {QStringLiteral("debit"), QStringLiteral("NAME AMOUNT --reason TEXT"),
         QStringLiteral("takes points off through the ledger, never below 0"), 2, Opens::Store, false,
         [](Context &c) { return adjust(c, -1); }},
        {QStringLiteral("bar"), QStringLiteral("NAME"), QStringLiteral("refuses the agent's logins and purchases"), 1,
         Opens::Store, false, [](Context &c) { return setBarred(c, true); }},
        {QStringLiteral("unbar"), QStringLiteral("NAME"), QStringLiteral("lifts a bar"), 1, Opens::Store, false,
         [](Context &c) { return setBarred(c, false); }},
        {QStringLiteral("unbind"), QStringLiteral("NAME"),
         QStringLiteral("forgets the bound device; the next login binds again"), 1, Opens::Store, false, unbind},
        {QStringLiteral("set-games"), QStringLiteral("NAME [") + switchForms().join(QLatin1String("] [")) + QLatin1Char(']'),
         QStringLiteral("game switches: 0 = allowed, 1 = off"), -1, Opens::Store, false, setGames},
        {QStringLiteral("set-commission"), QStringLiteral("NAME PERCENT"),
         QStringLiteral("commission rate for reports, e.g. 10 or 7.5"), 2, Opens::Store, false, setCommission},
        {QStringLiteral("show"), QStringLiteral("NAME"), QStringLiteral("one agent, as JSON"), 1, Opens::Store, false, show},
        {QStringLiteral("list"), QString(),
         QStringLiteral("every agent: balance, bar, lock, games off, last login"), 0, Opens::Store, false, list},
        {QStringLiteral("check"), QString(),
         QStringLiteral("every balance against its ledger, every ticket against its entry"), 0, Opens::Store,
         false, check},
        {QStringLiteral("backup"), QStringLiteral("FILE"),
         QStringLiteral("SQLite: a checked copy of the live database; PostgreSQL: the pg_dump steps"), 1,
         Opens::UnlessUrl, false, backup},
        {QStringLiteral("help"), QStringLiteral("[COMMAND]"), QStringLiteral("these lines, or one command's"), -1,
         Opens::Nothing, false, help},
        {QStringLiteral("backdate-ticket"), QStringLiteral("TICKETID yyyy-MM-ddThh:mm:ss"),
         QStringLiteral("moves a ticket's purchase time, for reports over past days"), 2, Opens::Store, true,
         backdateTicket},
        {QStringLiteral("draw-result"), QStringLiteral("GAME GID CODE [RATIO]"),
         QStringLiteral("decides a coming draw with that card and multiplier"), -1, Opens::Store, true, drawResult},
        {QStringLiteral("clock"), QStringLiteral("show | set TIME | advance SECONDS | run | freeze"),
         QStringLiteral("the clock every process on the database reads"), -1, Opens::Store, true, clock},
    };
    return table;
}

const Command *find(const QString &name)
{
    for (const Command &c : commands())
        if (c.name == name && (!c.testOnly || testCommandsAllowed()))
            return &c;
    return nullptr;
}

QString synopsis(const Command &c) { return c.arguments.isEmpty() ? c.name : c.name + QLatin1Char(' ') + c.arguments; }

QString usageLine(const Command &c)
{
    // The help in a column of its own; after a long synopsis, on the next line.
    constexpr int kColumn = 38;
    const QString left = synopsis(c);
    const QString indent = QStringLiteral("    ");
    if (left.size() > kColumn)
        return indent + left + QLatin1Char('\n') + indent + QString(kColumn + 1, QLatin1Char(' ')) + c.help + QLatin1Char('\n');
    return indent + left.leftJustified(kColumn) + QLatin1Char(' ') + c.help + QLatin1Char('\n');
}

int help(Context &c)
{
    if (c.words.size() > 1)
        return wrongLine(QStringLiteral("help takes at most 1 argument(s)"));
    if (c.words.isEmpty()) {
        printf("%s", qPrintable(c.binary.usage));
        return 0;
    }
    const Command *command = find(c.words[0]);
    if (!command)
        return wrongLine(QStringLiteral("unknown admin command %1").arg(c.words[0]));
    printf("gameserver admin --db PATH|URL %s\n  %s\n", qPrintable(synopsis(*command)), qPrintable(command->help));
    return 0;
}
} // namespace

QString AdminCommands::usage()
{
    QString out = QStringLiteral("  gameserver admin --db PATH|URL COMMAND ...   (or --config FILE: its db)\n");
    for (const Command &c : commands())
        if (!c.testOnly || testCommandsAllowed())
            out += usageLine(c);
    return out;
}

int AdminCommands::run(const QStringList &arguments, const Binary &binary)
{
    CommandLine::Options opt;
    QString error;
    const QStringList known = {QStringLiteral("db"), QStringLiteral("password"), QStringLiteral("reason"),
                               QStringLiteral("config")};
    if (!CommandLine::parse(arguments, known, &opt, &error))
        return wrongLine(error);
    // The service's configuration names its database: the admin can be pointed at it.
    if (opt.values.contains(QStringLiteral("config"))) {
        QHash<QString, QString> file;
        bool unreadable = false;
        if (!CommandLine::readFile(opt.values.value(QStringLiteral("config")), binary.serveOptions, &file, &error,
                                   &unreadable))
            return unreadable ? refused(error) : wrongLine(error);
        if (!opt.values.contains(QStringLiteral("db")) && file.contains(QStringLiteral("db")))
            opt.values.insert(QStringLiteral("db"), file.value(QStringLiteral("db")));
    }
    const QString db = opt.values.value(QStringLiteral("db"));
    const Command *command = opt.words.isEmpty() ? nullptr : find(opt.words.first());
    if (db.isEmpty() && (!command || command->opens != Opens::Nothing)) {
        fail(QStringLiteral("--db is required"));
        fprintf(stderr, "%s", qPrintable(binary.usage));
        return kWrongLine;
    }
    if (opt.words.isEmpty() || !command) {
        fail(opt.words.isEmpty() ? QStringLiteral("no admin command given")
                                 : QStringLiteral("unknown admin command %1").arg(opt.words.first()));
        fprintf(stderr, "%s", qPrintable(binary.usage));
        return kWrongLine;
    }
    if (opt.values.contains(QStringLiteral("reason")) && command->name != QLatin1String("credit")
        && command->name != QLatin1String("debit"))
        return wrongLine(QStringLiteral("--reason is taken by credit and debit only"));

    Store store;
    Context context{command->name, opt.words.mid(1), opt, binary, store};
    auto arity = [&] {
        if (command->argumentCount < 0 || context.words.size() == command->argumentCount)
            return true;
        fail(QStringLiteral("%1 takes %2 argument(s)").arg(command->name).arg(command->argumentCount));
        return false;
    };
    if (command->opens == Opens::Nothing || (command->opens == Opens::UnlessUrl && Store::isUrl(db))) {
        if (!arity())
            return kWrongLine;
        return command->action(context);
    }
    if (command->opens == Opens::ForMigration) {
        if (!arity())
            return kWrongLine;
        if (!store.openForMigration(db, &error))
            return refused(error);
        return command->action(context);
    }
    if (!store.open(db, &error))
        return refused(error);
    Accounts accounts(store);
    context.accounts = &accounts;
    std::unique_ptr<TestClock> clock;
    context.nowSec = QDateTime::currentSecsSinceEpoch();
    if (testCommandsAllowed()) {
        clock = std::make_unique<TestClock>(store);
        if (!clock->prepare(&error))
            return refused(error);
        context.clock = clock.get();
        context.nowSec = clock->nowMs() / 1000;
    }
    if (!arity())
        return kWrongLine;
    return command->action(context);
}
