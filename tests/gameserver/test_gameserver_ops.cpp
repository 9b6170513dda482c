// The operator's side of the gameserver without a running server: the counters and their
// Prometheus text, the configuration file, the admin commands that manage agents without
// SQL (list, credit, debit) and back up, and an SQLite file of the previous schema brought
// up to date with its data.
#include "api/Accounts.h"
#include "cli/CommandLine.h"
#include "api/Passwords.h"
#include "store/Store.h"
#include "metrics/Metrics.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <memory>

namespace {
// Empty when the variable is unset; initTestCase fails on that, and QtTest then runs none of the
// cases, so no case tries to start a nameless program.
QString binary() { return qEnvironmentVariable("TERMINAL_GAMESERVER"); }

struct Run
{
    // Stays -1 when the command did not start, ran past the time limit or crashed. The cases
    // expect 0, 1 or 2, so such a run fails their comparison instead of passing for a refusal.
    int rc = -1;
    QString out;
    QString err;
};

// gameserver admin ARGS as an operator runs it (no test commands).
Run admin(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the variable from a test run that sets it, and the
    // commands would be tried under conditions an operator does not have.
    env.remove(QStringLiteral("GAMESERVER_TEST_COMMANDS"));
    p.setProcessEnvironment(env);
    p.start(binary(), QStringList{QStringLiteral("admin")} + args);
    // Gives the child end of file on its standard input, so a command that reads from it cannot
    // sit waiting until the time limit.
    p.closeWriteChannel();
    Run r;
    // Also false when the program could not be started. Both texts stay empty then, and the
    // QProcess destructor kills a child that is still running.
    if (!p.waitForFinished(60000))
        return r;
    // QProcess defines the exit code for a normal exit only; after a crash the number would mean
    // nothing.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The sample lines of an exposition, by their name and labels.
using Samples = std::map<QString, QString>;
// A missing series gives a text no number equals, so "never counted" is not mistaken for a series
// that reads 0, and a failed comparison shows which of the two it was.
QString valueOf(const Samples &s, const QString &series)
{
    const auto it = s.find(series);
    return it == s.end() ? QStringLiteral("(absent)") : it->second;
}

// The key is the series exactly as printed, labels included, so the cases must spell the labels in
// the order the exposition prints them. If a series were printed twice, the later value would
// replace the earlier one here; duplicates do not show in the map.
Samples samples(const QByteArray &text)
{
    Samples out;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The last space, not the first: a label value may hold spaces, while the number after it
        // does not.
        const qsizetype space = line.lastIndexOf(' ');
        out[QString::fromUtf8(line.left(space))] = QString::fromUtf8(line.mid(space + 1));
    }
    return out;
}
} // namespace

// Works on two levels: Metrics, CommandLine, Store and Accounts are called in this process, while
// the admin and serve commands run as child processes on database files in m_dir. The cases share
// the prepared database, which they copy before changing it, and the counters of Metrics, which
// belong to the whole process and so are reset before a case counts.
class TestGameServerOps : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_prepared; // a database with two agents, copied for every case that changes it

    // Returns an empty path when the copy fails, which the callers check before going on. The old
    // copy is removed first because QFile::copy refuses to overwrite, and adminRefusals asks for
    // the same name on every row. One file is copied, so what the cases rely on must already be in
    // it and not in a side file of SQLite.
    QString freshCopy(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        return QFile::copy(m_prepared, path) ? path : QString();
    }

private slots:
    // The names and balances made here are fixed points for later cases: al with 1000 and bo with
    // 50 appear in the expected messages, listings and ledger sums. Changing one means changing
    // those too.
    void initTestCase()
    {
        QVERIFY2(!binary().isEmpty(), "TERMINAL_GAMESERVER is not set");
        m_prepared = m_dir.filePath(QStringLiteral("prepared.db"));
        Store store;
        QString error;
        QVERIFY2(store.open(m_prepared, &error), qPrintable(error));
        Accounts accounts(store);
        // Light hashes: these cases are about balances and listings, not passwords.
        QVERIFY2(accounts.add(QStringLiteral("al"), Passwords::make(QStringLiteral("secret1"), 1000), 1000, &error),
                 qPrintable(error));
        // With 50 points a debit of 51 is one too many (adminRefusals), and a debit of 50 takes
        // the balance to exactly 0 (creditDebitAndList).
        QVERIFY2(accounts.add(QStringLiteral("bo"), Passwords::make(QStringLiteral("secret1"), 1000), 50, &error),
                 qPrintable(error));
    }

    // QtTest runs this after every data row, also when a failed check left the case early, so
    // counting switched on by one case does not carry over into the next.
    void cleanup() { Metrics::setEnabled(false); }

    // Which series an answer lands in: the method read from the right script only, the
    // status, and the purchase, cancellation and login outcomes read from the message.
    void answersAreCounted_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected"); // series that read 1
        const QByteArray card12 = "/cp/api/12cardapi.php", login = "/cp/api/login.php";
        QTest::newRow("sale") << card12 << QByteArray("method=buyticket&player=al") << 200 << "success"
                              << QStringList{"gameserver_requests_total{method=\"buyticket\",status=\"200\"}",
                                             "gameserver_purchases_total{outcome=\"success\"}"};
        QTest::newRow("refused sale") << card12 << QByteArray("method=buyticket") << 200 << "low balance"
                                      << QStringList{"gameserver_purchases_total{outcome=\"refused\"}"};
        // The status separates the two bad outcomes: a purchase answered 200 with a message other
        // than success is refused, while one answered 503 is failed.
        QTest::newRow("busy sale") << card12 << QByteArray("method=buyticket") << 503 << "server busy, try again"
                                   << QStringList{"gameserver_requests_total{method=\"buyticket\",status=\"503\"}",
                                                  "gameserver_purchases_total{outcome=\"failed\"}"};
        // Here the method is the second parameter and the script is another game's, so neither its
        // place in the query nor the one script may decide the count.
        QTest::newRow("method not first") << QByteArray("/cp/api/16cardapi.php") << QByteArray("dealer=al&method=cancleticket")
                                          << 200 << "success"
                                          << QStringList{"gameserver_cancellations_total{outcome=\"success\"}"};
        // %74 is the letter t, so the value has to be percent-decoded before it is compared with
        // the known methods.
        QTest::newRow("encoded method") << card12 << QByteArray("method=buy%74icket") << 200 << "success"
                                        << QStringList{"gameserver_purchases_total{outcome=\"success\"}"};
        QTest::newRow("wrong password") << login << QByteArray("method=login&uname=al") << 200
                                        << "Invalid username or password"
                                        << QStringList{"gameserver_login_failures_total{method=\"login\"}"};
        // A locked login has a series of its own. Counting it as a login failure as well would
        // make two outcomes of one answer, which the sum in answersAreCounted would catch.
        QTest::newRow("locked") << login << QByteArray("method=login") << 200 << "locked"
                                << QStringList{"gameserver_login_locked_total{method=\"login\"}"};
        QTest::newRow("wrong old password") << login << QByteArray("method=change") << 200 << "wrong old password"
                                            << QStringList{"gameserver_login_failures_total{method=\"change\"}"};
        // A method is known only together with its script: buyticket sent to the login script is
        // counted as other and adds no purchase, and the next row tries the reverse.
        QTest::newRow("game method on the login script")
            << login << QByteArray("method=buyticket") << 200 << "unknown method"
            << QStringList{"gameserver_requests_total{method=\"other\",status=\"200\"}"};
        QTest::newRow("login method on a game script")
            << card12 << QByteArray("method=login") << 200 << "unknown method"
            << QStringList{"gameserver_requests_total{method=\"other\",status=\"200\"}"};
        // The parameter name ends in "method" and the second value begins with "buyticket", so a
        // search for part of the text would count a purchase. Name and value both have to match
        // whole.
        QTest::newRow("a longer name") << card12 << QByteArray("xmethod=buyticket&method=buyticketX") << 200 << "unknown method"
                                       << QStringList{"gameserver_requests_total{method=\"other\",status=\"200\"}"};
        QTest::newRow("not the API") << QByteArray("/elsewhere") << QByteArray("method=buyticket") << 404 << "not found"
                                     << QStringList{"gameserver_requests_total{method=\"other\",status=\"404\"}"};
        // A status outside the listed ones is folded into the label other, while the method keeps
        // its own label; the two labels are decided separately.
        QTest::newRow("unlisted status") << card12 << QByteArray("method=getresult") << 418 << "teapot"
                                         << QStringList{"gameserver_requests_total{method=\"getresult\",status=\"other\"}"};
    }
    // Counts one answer from zero, looks for the expected series, then adds up whole families to
    // find anything counted besides. The same answer is then given once more with counting off.
    void answersAreCounted()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        Metrics::reset();
        Metrics::setEnabled(true);
        // The last argument is the time taken in nanoseconds, here 3 ms. It is the same for all
        // rows, since this case looks at the counters and not at the durations.
        Metrics::answered(path, query, status, QJsonObject{{QStringLiteral("message"), message}}, 3000000);
        const Samples s = samples(Metrics::render(1));
        for (const QString &series : expected)
            QVERIFY2(valueOf(s, series) == QLatin1String("1"), qPrintable(series));
        // One answer is one request, one purchase at most, one login outcome at most.
        int requests = 0, outcomes = 0;
        // Sums over all labels of a family. The check of the expected series alone would miss an
        // answer that was also counted under a second, wrong label; here that gives 2 instead of
        // 1.
        for (const auto &[series, value] : s) {
            if (series.startsWith(QLatin1String("gameserver_requests_total")))
                requests += value.toInt();
            if (series.startsWith(QLatin1String("gameserver_purchases_total"))
                || series.startsWith(QLatin1String("gameserver_cancellations_total"))
                || series.startsWith(QLatin1String("gameserver_login_")))
                outcomes += value.toInt();
        }
        QCOMPARE(requests, 1);
        // None is right too: a getresult or an unknown method is a request without a purchase,
        // cancellation or login outcome.
        QVERIFY(outcomes <= 1);

        // With nobody to read them, nothing is counted.
        Metrics::reset();
        Metrics::setEnabled(false);
        Metrics::answered(path, query, status, QJsonObject{{QStringLiteral("message"), message}}, 3000000);
        // The brace in the searched text matters: it finds sample lines only, so the HELP and TYPE
        // lines of the family may still be printed while counting is off.
        QVERIFY(!Metrics::render(1).contains("gameserver_requests_total{"));
    }

    // The exposition is valid Prometheus text: every family declared once before its samples,
    // every sample a name, labels and a number, and every histogram cumulative up to +Inf,
    // which equals its count.
    void expositionIsWellFormed()
    {
        Metrics::reset();
        Metrics::setEnabled(true);
        // Five durations of 0.1 ms, 3 ms twice, 0.7 s and 60 s, placed so that they fall on both
        // sides of the bucket bounds read at the end of the case.
        for (qint64 ns : {100000LL, 3000000LL, 3000000LL, 700000000LL, 60000000000LL})
            Metrics::answered("/cp/api/12cardapi.php", "method=getbalance", 200, {}, ns);
        // Another method, so another histogram of the same family: the getbalance buckets below
        // must still count five, not six.
        Metrics::answered("/cp/api/login.php", "method=login", 200, {{QStringLiteral("message"), QStringLiteral("success")}}, 50000000);
        for (int answers : {1, 3, 3, 40, 5000})
            Metrics::groupCommitted(answers, true);
        // A failed group goes into the size histogram as well as into the failed outcome; the
        // expected size counts below include this group of 2.
        Metrics::groupCommitted(2, false);
        Metrics::drawsDecided(QStringLiteral("16card"), 3);
        // A game that does not exist must not spoil the text or add to another game: the 16card
        // series is still expected to read 3, not 6.
        Metrics::drawsDecided(QStringLiteral("no such game"), 3);
        Metrics::connectionOpened();
        Metrics::storeError(Metrics::StoreError::Busy);
        const QByteArray text = Metrics::render(0);

        // Groups: 1 the name, 2 the labels with their braces, 3 the last repeated label, 4 the
        // value. The pattern is stricter than the format, as it takes no escaped quote or
        // backslash in a label value and no timestamp after the number.
        static const QRegularExpression sampleLine(
            QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{[a-zA-Z_][a-zA-Z0-9_]*=\"[^\"\\\\]*\"(,[a-zA-Z_][a-zA-Z0-9_]*=\"[^\"\\\\]*\")*\\})? (\\S+)$"));
        // A family of another type, such as a summary, does not match here, falls through to the
        // sample pattern and fails there, as does any comment line that is not HELP or TYPE.
        static const QRegularExpression typeLine(QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$"));
        QHash<QString, QString> types;
        QSet<QString> helped;
        struct Buckets
        {
            // Starts below anything real, so a first bucket with a count of 0 passes the rising
            // check, and an infCount still at -1 afterwards means that no +Inf bucket was seen.
            double lastLe = -1;
            double lastCount = -1;
            double infCount = -1;
        };
        QHash<QString, Buckets> histograms; // by name and labels other than le
        QHash<QString, double> counts;
        for (const QByteArray &raw : text.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1String("# HELP "))) {
                const QString name = line.section(QLatin1Char(' '), 2, 2);
                QVERIFY2(!helped.contains(name), qPrintable(line));
                helped.insert(name);
                continue;
            }
            const QRegularExpressionMatch t = typeLine.match(line);
            if (t.hasMatch()) {
                QVERIFY2(!types.contains(t.captured(1)), qPrintable(line));
                types.insert(t.captured(1), t.captured(2));
                continue;
            }
            const QRegularExpressionMatch m = sampleLine.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            bool number = false;
            const double value = m.captured(4).toDouble(&number);
            QVERIFY2(number, qPrintable(line));
            QString name = m.captured(1);
            QString family = name;
            // The suffix is cut only when the rest was declared a histogram:
            // gameserver_request_duration_seconds_bucket belongs to
            // gameserver_request_duration_seconds, but a counter whose own name ends in _count
            // stays its own family.
            for (const char *suffix : {"_bucket", "_sum", "_count"})
                if (name.endsWith(QLatin1String(suffix)) && types.value(name.chopped(int(strlen(suffix)))) == QLatin1String("histogram"))
                    family = name.chopped(int(strlen(suffix)));
            // The text is read from the top and the two sets fill up on the way, so this also
            // checks the order: a sample printed ahead of its HELP or TYPE line fails.
            QVERIFY2(types.contains(family) && helped.contains(family), qPrintable(line));
            if (family == name)
                continue;
            QString labels = m.captured(2);
            // Taking le out gives the buckets the same key as their _count line:
            // {method="getbalance",le="0.005"} becomes {method="getbalance"}, and {le="4"} becomes
            // {} and then nothing. The comma in front is removed with it, so le has to be the last
            // label.
            static const QRegularExpression le(QStringLiteral(",?le=\"([^\"]*)\""));
            const QRegularExpressionMatch l = le.match(labels);
            labels.remove(le);
            if (labels == QLatin1String("{}"))
                labels.clear();
            const QString key = family + labels;
            if (name.endsWith(QLatin1String("_bucket"))) {
                QVERIFY2(l.hasMatch(), qPrintable(line));
                Buckets &b = histograms[key];
                const double bound = l.captured(1) == QLatin1String("+Inf") ? qInf() : l.captured(1).toDouble();
                // Bounds must rise strictly and counts must not fall, since each bucket includes
                // the ones before it. An equal count is right: it means nothing fell between the
                // two bounds.
                QVERIFY2(bound > b.lastLe && value >= b.lastCount, qPrintable(line));
                b.lastLe = bound;
                b.lastCount = value;
                if (qIsInf(bound))
                    b.infCount = value;
            } else if (name.endsWith(QLatin1String("_count"))) {
                counts.insert(key, value);
            }
        }
        // Without this the loop below would pass on a text that has no histogram at all.
        QVERIFY(!histograms.isEmpty());
        // A missing +Inf bucket leaves infCount at -1 and fails the first half; a missing _count
        // line reads as -1 and fails the second, so the two absences cannot cancel out.
        for (auto it = histograms.cbegin(); it != histograms.cend(); ++it)
            QVERIFY2(it->infCount >= 0 && counts.value(it.key(), -1) == it->infCount, qPrintable(it.key()));

        const Samples s = samples(text);
        // 3 ms: above 2.5 ms, within 5 ms; a minute: only +Inf. The sum in seconds.
        auto at = [&](const char *le) {
            return valueOf(s, QStringLiteral("gameserver_request_duration_seconds_bucket{method=\"getbalance\",le=\"%1\"}").arg(QLatin1String(le)));
        };
        QCOMPARE(at("0.0025"), QStringLiteral("1"));
        QCOMPARE(at("0.005"), QStringLiteral("3"));
        QCOMPARE(at("10"), QStringLiteral("4"));
        QCOMPARE(at("+Inf"), QStringLiteral("5"));
        // 0.0001 + 0.003 + 0.003 + 0.7 + 60 = 60.7061 seconds. QCOMPARE compares doubles with a
        // small tolerance, so the rounding of the sum does not matter.
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_request_duration_seconds_sum{method=\"getbalance\"}")).toDouble(), 60.7061);
        // Sizes 1, 3, 3 and the failed group's 2 are within 4, which makes 4; with 40 there are 5
        // within 512, and the group of 5000 lies beyond that.
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_group_commit_size_bucket{le=\"4\"}")), QStringLiteral("4"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_group_commit_size_bucket{le=\"512\"}")), QStringLiteral("5"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_group_commits_total{outcome=\"failed\"}")), QStringLiteral("1"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_draws_decided_total{game=\"16card\"}")), QStringLiteral("3"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_store_errors_total{kind=\"busy\"}")), QStringLiteral("1"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_connections_open")), QStringLiteral("1"));
        QCOMPARE(valueOf(s, QStringLiteral("gameserver_store_up")), QStringLiteral("0"));
    }

    void configurationFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error"); // empty: read
        // Blanks around a line, a name or a value are dropped. Only the first equals sign splits
        // the line, and a # after the start of a line is part of the value, so the notice reads "a
        // = b # c".
        QTest::newRow("options, comments, blanks")
            << QByteArray("# the service\n\ndb = /var/lib/gameserver/games.db\n  port=8443  \nnotice = a = b # c\n") << QString();
        QTest::newRow("unknown name") << QByteArray("db = x\nbogus = 1\n") << "line 2: unknown option bogus";
        QTest::newRow("written as on the command line") << QByteArray("--db = x\n") << "line 1: unknown option --db";
        QTest::newRow("no equals sign") << QByteArray("db x\n") << "line 1: expected name = value";
        QTest::newRow("no value") << QByteArray("db =\n") << "line 1: db needs a value";
        QTest::newRow("twice") << QByteArray("db = a\n# again\ndb = b\n") << "line 3: db given twice";
    }
    void configurationFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(QStringLiteral("gameserver.conf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        const QStringList known = {QStringLiteral("db"), QStringLiteral("port"), QStringLiteral("notice")};
        QHash<QString, QString> values;
        QString why;
        // Starts as true so that the check after the call proves readFile cleared it. A file with
        // a wrong line was still readable; the flag is for one that could not be read.
        bool unreadable = true;
        const bool read = CommandLine::readFile(path, known, &values, &why, &unreadable);
        QVERIFY(!unreadable);
        if (!error.isEmpty()) {
            QVERIFY(!read);
            QVERIFY2(why == path + QLatin1Char(' ') + error, qPrintable(why));
            return;
        }
        QVERIFY2(read, qPrintable(why));
        QCOMPARE(values.value(QStringLiteral("port")), QStringLiteral("8443"));
        QCOMPARE(values.value(QStringLiteral("notice")), QStringLiteral("a = b # c"));
        // The command line wins over the file, whichever comes first.
        CommandLine::Options opt;
        QVERIFY(CommandLine::parse({QStringLiteral("--port"), QStringLiteral("9000")}, known, &opt, &why));
        // Fills in the options the command line did not give: port stays 9000 although the file
        // says 8443, and db comes from the file.
        CommandLine::addDefaults(&opt, values);
        QCOMPARE(opt.values.value(QStringLiteral("port")), QStringLiteral("9000"));
        QCOMPARE(opt.values.value(QStringLiteral("db")), QStringLiteral("/var/lib/gameserver/games.db"));

        // The flag was false after the first call, so this shows that a missing file sets it.
        QVERIFY(!CommandLine::readFile(m_dir.filePath(QStringLiteral("missing.conf")), known, &values, &why, &unreadable));
        QVERIFY(unreadable);
    }

    // Each refused command line changes nothing and says why, with the exit status of its
    // kind: 2 for a wrong command line, 1 for a refused change.
    void adminRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("says");
        const QString reason = QStringLiteral("--reason");
        QTest::newRow("debit past the balance") << QStringList{"debit", "bo", "51", reason, "x"} << 1
                                                << "agent bo has 50 points, fewer than the debit of 51";
        QTest::newRow("unknown agent") << QStringList{"credit", "nobody", "5", reason, "x"} << 1 << "no agent named nobody";
        // Fifteen digits are still accepted as an amount. It is the sum with al's 1000 points that
        // is refused, hence status 1; one digit more, as in the sixteen digits row, is a wrong
        // command line and gives 2.
        QTest::newRow("credit past the largest balance")
            << QStringList{"credit", "al", "999999999999999", reason, "x"} << 1 << "would take the balance past";
        QTest::newRow("zero") << QStringList{"credit", "al", "0", reason, "x"} << 2 << "0 is not a whole number of points above 0";
        QTest::newRow("negative") << QStringList{"debit", "al", "-5", reason, "x"} << 2 << "-5 is not a whole number";
        QTest::newRow("fraction") << QStringList{"credit", "al", "1.5", reason, "x"} << 2 << "1.5 is not a whole number";
        QTest::newRow("sixteen digits") << QStringList{"credit", "al", "1000000000000000", reason, "x"} << 2 << "is not a whole number";
        QTest::newRow("no reason") << QStringList{"credit", "al", "5"} << 2 << "credit needs --reason TEXT";
        QTest::newRow("blank reason") << QStringList{"debit", "al", "5", reason, "  "} << 2 << "the reason must not be empty";
        QTest::newRow("reason of two lines") << QStringList{"credit", "al", "5", reason, "a\nb"} << 2 << "one line";
        QTest::newRow("long reason") << QStringList{"credit", "al", "5", reason, QString(201, QLatin1Char('r'))} << 2
                                     << "at most 200 characters";
        // The option and its text do not count as arguments, so only the name is left where a name
        // and an amount are needed.
        QTest::newRow("no amount") << QStringList{"credit", "al", reason, "x"} << 2 << "credit takes 2 argument(s)";
        QTest::newRow("reason elsewhere") << QStringList{"bar", "al", reason, "x"} << 2 << "--reason is taken by credit and debit only";
        QTest::newRow("list with a word") << QStringList{"list", "al"} << 2 << "list takes 0 argument(s)";
        // adminRefusals turns the name into a path in m_dir, where prepared.db is the database
        // from initTestCase. The backup must refuse it, and the later cases still copy from it.
        QTest::newRow("backup over a file") << QStringList{"backup", "prepared.db"} << 1 << "exists already";
        QTest::newRow("backup into no folder") << QStringList{"backup", "nowhere/copy.db"} << 1 << "does not exist";
        QTest::newRow("a game without a switch") << QStringList{"set-games", "al", "52card=1"} << 2
                                                 << "52card=1 is not one of 12card=0|1, 16card=0|1, number_game=0|1";
    }
    // Runs the command on a new copy, checks status and message, then lists the agents in a second
    // process to see that both balances are as they were. The new copy per row keeps a change made
    // by one row from showing up in another.
    void adminRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, says);
        const QString db = freshCopy(QStringLiteral("refusals.db"));
        QVERIFY(!db.isEmpty());
        if (args.first() == QLatin1String("backup"))
            args[1] = m_dir.filePath(args[1]);
        const Run r = admin(QStringList{QStringLiteral("--db"), db} + args);
        QCOMPARE(r.rc, rc);
        QVERIFY2(r.err.startsWith(QLatin1String("gameserver: ")) && r.err.contains(says), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        const Run balances = admin({QStringLiteral("--db"), db, QStringLiteral("list")});
        // The plus after the blank means one or more blanks, not a sign. The line break in front
        // and the blank behind pin the whole column, so 10000 would not pass for 1000.
        QVERIFY2(balances.out.contains(QRegularExpression(QStringLiteral("\\nal +1000 "))), qPrintable(balances.out));
        QVERIFY2(balances.out.contains(QRegularExpression(QStringLiteral("\\nbo +50 "))), qPrintable(balances.out));
    }

    // Store sessions: a whole number from 1 to 64, and only 1 on SQLite; a refusal says so
    // before anything is opened.
    void storeSessionsRefused_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QString>("says");
        QTest::newRow("more than one on SQLite") << "games.db" << "2" << "--store-sessions takes only 1 with an SQLite database";
        // No server has to answer at this address: the number is to be refused before a connection
        // is tried.
        QTest::newRow("none") << "postgresql://games@127.0.0.1:1/games" << "0" << "--store-sessions needs a whole number of at least 1";
        QTest::newRow("past 64") << "postgresql://games@127.0.0.1:1/games" << "65" << "--store-sessions takes at most 64";
    }
    void storeSessionsRefused()
    {
        QFETCH(QString, db);
        QFETCH(QString, sessions);
        QFETCH(QString, says);
        // A plain name is placed in m_dir, so that a file made by mistake would be found there
        // below; a URL is passed on as it is.
        const QString where = Store::isUrl(db) ? db : m_dir.filePath(db);
        QProcess p;
        p.start(binary(), {QStringLiteral("serve"), QStringLiteral("--db"), where,
                           QStringLiteral("--cert"), QStringLiteral("none.pem"), QStringLiteral("--key"), QStringLiteral("none.key"),
                           QStringLiteral("--store-sessions"), sessions});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The text is checked as well as the status, because status 2 alone would not tell this
        // refusal from another one, such as one about the certificate files, which are mere names
        // here.
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("games.db"))));
    }

    // The usage names every game's options and switches, from the games' table, in the
    // lines operators know.
    void usageNamesEveryGame()
    {
        const Run r = admin({QStringLiteral("help")});
        QCOMPARE(r.rc, 0);
        // Compared to the letter, line breaks included, up to the word PATH; the help after that
        // may change freely. 52card has an interval and a payout here but no switch in set-games,
        // which is why adminRefusals expects 52card=1 to be refused.
        const QString serve = QStringLiteral(
            "usage:\n"
            "  gameserver serve --db PATH|URL --cert PEM --key PEM [--bind 127.0.0.1] [--port N] [--reuse-port on|off]\n"
            "                   [--interval S] [--interval-12card S] [--interval-16card S] [--interval-52card S]\n"
            "                   [--interval-number S] [--close-seconds S] [--client-version N] [--notice TEXT]\n"
            "                   [--payout-12card N] [--payout-16card N] [--payout-52card N] [--payout-number N]\n"
            "                   [--handshake-timeout S] [--idle-timeout S] [--max-connections N] [--front-threads N]\n"
            "                   [--store-sessions N] [--address-binding on|off] [--commit-deadline S]\n"
            "                   [--metrics-bind 127.0.0.1] [--metrics-port N] [--config FILE]\n"
            "  PATH: ");
        QVERIFY2(r.out.startsWith(serve), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("\n    set-games NAME [12card=0|1] [16card=0|1] [number_game=0|1]\n")),
                 qPrintable(r.out));
    }

    // A credit and a debit are ledger entries with the operator's reason, the balance moves
    // by them and the ledger still balances; the list shows every agent's state.
    void creditDebitAndList()
    {
        const QString db = freshCopy(QStringLiteral("ledger.db"));
        QVERIFY(!db.isEmpty());
        Run r = admin({QStringLiteral("--db"), db, QStringLiteral("credit"), QStringLiteral("al"), QStringLiteral("250"),
                       QStringLiteral("--reason"), QStringLiteral("float for the weekend")});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("al: 1000 -> 1250\n"));
        // The blanks around the reason are dropped before it is stored, as the ledger row below
        // shows, and a debit may take the whole balance.
        r = admin({QStringLiteral("--db"), db, QStringLiteral("debit"), QStringLiteral("bo"), QStringLiteral("50"),
                   QStringLiteral("--reason"), QStringLiteral("  cash to the bank ")});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("bo: 50 -> 0\n"));
        QCOMPARE(admin({QStringLiteral("--db"), db, QStringLiteral("check")}).out, QStringLiteral("ledger ok\n"));

        // An agent barred, locked, with a game off and a last login; a name that would move
        // the cursor of the terminal it is listed on.
        Store store;
        QString error;
        QVERIFY2(store.open(db, &error), qPrintable(error));
        QList<Row> rows;
        QVERIFY(store.run(QStringLiteral("SELECT a.name, l.kind, l.amount, l.reason, l.ticket_id FROM ledger l"
                                         " JOIN agents a ON a.id = l.agent_id ORDER BY l.id"),
                          {}, &rows));
        // Two rows only: the balances the agents were added with leave no ledger entry, and the
        // check above still finds the ledger in order.
        QCOMPARE(rows.size(), 2);
        // Amounts carry their sign, so the debit of 50 is stored as -50. The ticket id is left out
        // of this comparison and checked for null on its own, as no ticket belongs to either
        // entry.
        QCOMPARE(rows[0].mid(0, 4), (Row{QStringLiteral("al"), QStringLiteral("credit"), 250, QStringLiteral("float for the weekend")}));
        QCOMPARE(rows[1].mid(0, 4), (Row{QStringLiteral("bo"), QStringLiteral("debit"), -50, QStringLiteral("cash to the bank")}));
        QVERIFY(rows[0][4].isNull() && rows[1][4].isNull());
        // Built in local time, because the list is expected to show the same clock time; the child
        // process inherits the time zone of the test.
        const qint64 loginAt = QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch();
        // The lock ends an hour from now so that it still holds when the list runs. Two of the
        // three switches are set, and the list must name those two and not 16card.
        QVERIFY(store.run(QStringLiteral("UPDATE agents SET barred = 1, locked_until = ?, sw_12card = 1, sw_number_game = 1,"
                                         " login_address = '10.0.0.7', login_at = ? WHERE name = 'al'"),
                          {QDateTime::currentSecsSinceEpoch() + 3600, loginAt}));
        Accounts accounts(store);
        // Escape followed by [2J clears the screen of a common terminal, so the list has to print
        // the name without sending that sequence.
        QVERIFY2(accounts.add(QStringLiteral("cy\x1b[2J"), Passwords::make(QStringLiteral("secret1"), 1000), 7, &error),
                 qPrintable(error));
        // Closed before the admin process opens the same file, so that this connection holds no
        // lock on it.
        store.close();

        r = admin({QStringLiteral("--db"), db, QStringLiteral("list")});
        QCOMPARE(r.rc, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QLatin1String("NAME ")) && lines[0].contains(QLatin1String("LAST LOGIN")), qPrintable(lines[0]));
        // The end of the lock depends on when the test runs, so only its form is checked; the
        // login time was fixed above and is compared exactly.
        QVERIFY2(lines[1].contains(QRegularExpression(QStringLiteral(
                     "^al +1250  barred, locked until \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  12card,number_game  "
                     "10\\.0\\.0\\.7 2030-05-06 07:08:09$"))),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QRegularExpression(QStringLiteral("^bo +0  ok +-  +never$"))), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(QLatin1String("cy\\x1b[2J ")), qPrintable(lines[3]));
        QVERIFY(!r.out.contains(QChar(0x1b)));
    }

    // An SQLite file of the previous schema (no login times, no reasons) is brought up to
    // date as it is opened, with everything it held.
    void previousSchemaIsUpgraded()
    {
        const QString db = freshCopy(QStringLiteral("old.db"));
        QVERIFY(!db.isEmpty());
        {
            Store store;
            QString error;
            QVERIFY2(store.open(db, &error), qPrintable(error));
            Accounts accounts(store);
            // Made before the columns are dropped: the change from 1000 to 700 leaves an adjust
            // entry of -300, the old data that the upgrade has to keep.
            QVERIFY(accounts.setBalance(QStringLiteral("al"), 700, 1, &error));
            // Takes back what came after version 1, columns and version rows together. A later
            // schema version that adds a column needs it dropped here too, or the upgrade would
            // try to add one that is already there.
            QVERIFY2(store.run(QStringLiteral("ALTER TABLE ledger DROP COLUMN reason"))
                         && store.run(QStringLiteral("ALTER TABLE agents DROP COLUMN login_at"))
                         && store.run(QStringLiteral("DELETE FROM schema_version WHERE version > 1")),
                     qPrintable(store.lastError()));
        }
        // Opening the file for this debit is what upgrades it. The debit stores a reason, so it
        // can succeed only once the dropped column is back.
        const Run r = admin({QStringLiteral("--db"), db, QStringLiteral("debit"), QStringLiteral("al"), QStringLiteral("100"),
                             QStringLiteral("--reason"), QStringLiteral("after the upgrade")});
        QCOMPARE(r.rc, 0);
        QCOMPARE(r.out, QStringLiteral("al: 700 -> 600\n"));
        Store store;
        QString error;
        QVERIFY2(store.open(db, &error), qPrintable(error));
        // Compared with latestSchema() and not a fixed number, so the case still holds when a
        // version is added.
        QCOMPARE(store.value(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(), Store::latestSchema());
        QList<Row> rows;
        QVERIFY(store.run(QStringLiteral("SELECT kind, amount, reason FROM ledger ORDER BY id"), {}, &rows));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].mid(0, 2), (Row{QStringLiteral("adjust"), -300}));
        // The entry from before the upgrade gets no invented reason: the new column is null for
        // it.
        QVERIFY(rows[0][2].isNull());
        QCOMPARE(rows[1], (Row{QStringLiteral("debit"), -100, QStringLiteral("after the upgrade")}));
        // The old and the new entry have to add up together: 1000 - 300 - 100 = 600, the balance
        // the debit reported.
        QCOMPARE(admin({QStringLiteral("--db"), db, QStringLiteral("check")}).rc, 0);
    }
};

// Runs the cases under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGameServerOps)
#include "test_gameserver_ops.moc"
