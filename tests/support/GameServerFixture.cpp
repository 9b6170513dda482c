/*
 * Runs a real gameserver process for a test and keeps a local copy of its clock. start() works in
 * order: folder, certificates, database schema, clock, then launch(), which reads the port from
 * the server's output and checks that it answers. Admin and clock commands are separate short
 * processes of the same binary, working on the same database. The test's time is m_clockMs, last
 * reported by a clock command, plus m_unsentMs, ticked locally; syncClock() moves the second into
 * the first. stop() and kill() keep the folder and the port, so restart() can use both again.
 */
#include "GameServerFixture.h"

#include "core/StaticStrings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace {
// Gives error messages the last 2000 bytes of the server's log, or nothing when the file cannot be
// opened.
QString tail(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    return QString::fromUtf8(all.right(2000));
}

// One GET of the version check with the test CA trusted; true when it says "success".
bool answersVersion(const QString &baseUrl, const QString &caFile)
{
    // Blocks in a local event loop until the reply finishes, so the caller can treat the check as
    // a plain function call.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(baseUrl + QStringLiteral("login.php?method=version")));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    // This replaces the default CA list, so the server's certificate has to chain to the one
    // make-certs wrote.
    conf.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    req.setSslConfiguration(conf);
    // The timeout also ends the loop below: an aborted transfer still emits finished, and the
    // error then makes the result false.
    req.setTransferTimeout(15000);
    QNetworkReply *reply = nam.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    const bool ok = reply->error() == QNetworkReply::NoError && o.value(QStringLiteral("message")).toString() == QLatin1String("success");
    delete reply;
    return ok;
}
} // namespace

GameServerFixture::GameServerFixture() = default;

// The body runs before the members are destroyed, so the server is shut down before m_dir removes
// the folder with its database and key.
GameServerFixture::~GameServerFixture() { stop(); }

QString GameServerFixture::serverBinary() { return qEnvironmentVariable("TERMINAL_GAMESERVER"); }

QString GameServerFixture::folder() const { return m_dir ? m_dir->path() : QString(); }
QString GameServerFixture::databaseFile() const { return m_dir ? m_dir->filePath(QStringLiteral("gameserver.db")) : QString(); }
QString GameServerFixture::caFile() const { return m_dir ? m_dir->filePath(QStringLiteral("ca.pem")) : QString(); }
int GameServerFixture::port() const { return m_port; }
QString GameServerFixture::database() const { return m_options.database.isEmpty() ? databaseFile() : m_options.database; }

QString GameServerFixture::opsUrl() const
{
    return m_opsPort ? QStringLiteral("http://127.0.0.1:%1/").arg(m_opsPort) : QString();
}

QString GameServerFixture::baseUrl() const
{
    return m_port ? QStringLiteral("https://127.0.0.1:%1/cp/api/").arg(m_port) : QString();
}

// error must not be null, as every failure path writes to it. On false it names the step that
// failed.
bool GameServerFixture::start(const Options &options, QString *error)
{
    // A server from an earlier start still uses the old folder, which is deleted when m_dir is
    // replaced below.
    stop();
    m_options = options;
    m_port = 0;
    if (serverBinary().isEmpty()) {
        *error = QStringLiteral("TERMINAL_GAMESERVER is not set: the gameserver is not built");
        return false;
    }
    const QString source = qEnvironmentVariable("TERMINAL_SOURCE_DIR");
    if (source.isEmpty()) {
        *error = QStringLiteral("TERMINAL_SOURCE_DIR is not set: scripts/make-certs cannot be found");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    QProcess certs;
    certs.start(source + QStringLiteral("/scripts/make-certs"), {m_dir->path()});
    if (!certs.waitForFinished(60000) || certs.exitStatus() != QProcess::NormalExit || certs.exitCode() != 0) {
        *error = QStringLiteral("make-certs failed: ") + QString::fromUtf8(certs.readAllStandardError());
        return false;
    }
    // A PostgreSQL database gets its schema from the admin, as an operator's would.
    QString migrated;
    // runAdmin takes the folder from m_dir and the database from m_options, so both are set by
    // now. With SQLite this step is skipped.
    if (!options.database.isEmpty() && !runAdmin({QStringLiteral("migrate")}, QByteArray(), &migrated)) {
        *error = QStringLiteral("migrate failed: ") + migrated;
        return false;
    }
    // The clock is set before the server first decides anything, so it may start anywhere.
    m_unsentMs = 0;
    if (options.clock != Clock::System) {
        // A start of 0 means now, cut to whole seconds.
        const qint64 startMs = options.clockStartMs ? options.clockStartMs : QDateTime::currentSecsSinceEpoch() * 1000;
        // Setting the clock also stops it, so Running needs the second command to make it flow
        // again.
        if (!setClock(startMs) || (options.clock == Clock::Running && !runClock())) {
            *error = QStringLiteral("the clock could not be set: ") + m_lastError;
            return false;
        }
    } else if (!readClock()) {
        *error = QStringLiteral("the clock could not be read: ") + m_lastError;
        return false;
    }
    // Port 0 leaves the choice of a free port to the system; launch() learns the number from the
    // server's output.
    return launch(0, error);
}

QProcessEnvironment GameServerFixture::serverEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GAMESERVER_TEST_COMMANDS"), QStringLiteral("1"));
    return env;
}

QStringList GameServerFixture::serveArguments(int port) const
{
    if (!m_dir)
        return {};
    QStringList args = {QStringLiteral("serve"),
                        QStringLiteral("--db"), database(),
                        QStringLiteral("--cert"), m_dir->filePath(QStringLiteral("server.pem")),
                        QStringLiteral("--key"), m_dir->filePath(QStringLiteral("server.key")),
                        QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--interval"), QString::number(m_options.drawIntervalSeconds)};
    // Here too the real port comes from the line the server prints.
    if (m_options.metrics)
        args += {QStringLiteral("--metrics-port"), QStringLiteral("0")};
    return args + m_options.extraArgs;
}

// m_port must be 0 on entry, or the wait below could end before the new server has printed its
// port; start() and restart() both clear it. On failure m_proc is empty again, so another launch
// can follow.
bool GameServerFixture::launch(int port, QString *error)
{
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessEnvironment(serverEnvironment());
    const QStringList args = serveArguments(port);
    const QString log = m_dir->filePath(QStringLiteral("server.log"));
    // Only stderr goes to the log, since stdout is read below for the ports. Appending keeps the
    // output of earlier launches across a restart.
    m_proc->setStandardErrorFile(log, QIODevice::Append);
    m_proc->start(serverBinary(), args);
    if (!m_proc->waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(serverBinary(), m_proc->errorString());
        m_proc.reset();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^gameserver listening on https://127\\.0\\.0\\.1:(\\d+)/cp/api/$"));
    static const QRegularExpression ops(QStringLiteral("^gameserver health and metrics on http://127\\.0\\.0\\.1:(\\d+)/"));
    QDeadlineTimer deadline(15000);
    m_opsPort = 0;
    while (m_port == 0 || (m_options.metrics && m_opsPort == 0)) {
        // Lines already received are used up before the process state and the deadline are
        // checked, so output written just before an exit is still read.
        if (m_proc->canReadLine()) {
            const QString line = QString::fromUtf8(m_proc->readLine()).trimmed();
            const QRegularExpressionMatch m = listening.match(line);
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
            const QRegularExpressionMatch o = ops.match(line);
            if (o.hasMatch())
                m_opsPort = o.captured(1).toInt();
            continue;
        }
        if (m_proc->state() != QProcess::Running || deadline.hasExpired()) {
            *error = QStringLiteral("the gameserver did not start listening: ") + tail(log);
            kill();
            return false;
        }
        m_proc->waitForReadyRead(100);
    }
    // Set on each launch, because a restart may end up on another port.
    StaticStrings::baseURL = baseUrl();
    StaticStrings::caFile = caFile();
    // It listens before it prints the line: the first request is answered.
    if (!answersVersion(baseUrl(), caFile())) {
        *error = QStringLiteral("the gameserver does not answer: ") + tail(log);
        kill();
        return false;
    }
    return true;
}

// Asks the process to end, and kills it if it is still running after 5 seconds. m_port is left
// alone because restart() reads it afterwards.
void GameServerFixture::stop()
{
    if (!m_proc)
        return;
    if (m_proc->state() != QProcess::NotRunning) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
    }
    m_proc.reset();
}

// Gives the server no chance to finish its work. The folder and its database stay, so restart()
// can then show what survived.
void GameServerFixture::kill()
{
    if (!m_proc)
        return;
    if (m_proc->state() != QProcess::NotRunning) {
        m_proc->kill();
        m_proc->waitForFinished(5000);
    }
    m_proc.reset();
}

bool GameServerFixture::restart(QString *error)
{
    if (!m_dir) {
        *error = QStringLiteral("the gameserver was never started");
        return false;
    }
    stop();
    const int previous = m_port;
    m_port = 0;
    // The same port when it is free again, so the terminal side keeps its base URL.
    if (previous && launch(previous, error))
        return true;
    m_port = 0;
    return launch(0, error);
}

bool GameServerFixture::runAdmin(const QStringList &args, const QByteArray &input, QString *output, bool testCommands)
{
    if (!m_dir || serverBinary().isEmpty()) {
        if (output)
            *output = QStringLiteral("the gameserver is not set up");
        return false;
    }
    QProcess p;
    if (testCommands)
        p.setProcessEnvironment(serverEnvironment());
    else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable may be inherited from the test's own environment, so leaving it unset here
        // would not be enough.
        env.remove(QStringLiteral("GAMESERVER_TEST_COMMANDS"));
        p.setProcessEnvironment(env);
    }
    p.start(serverBinary(), QStringList{QStringLiteral("admin")} + args + QStringList{QStringLiteral("--db"), database()});
    if (!p.waitForStarted(10000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin gives the command an end of input, so one that reads to the end does not wait
    // until the timeout.
    p.closeWriteChannel();
    const bool finished = p.waitForFinished(60000);
    // Both streams are joined, stdout first. clockCommand() parses this as JSON, so a clock
    // command must print nothing else on either stream.
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool GameServerFixture::admin(const QStringList &args, QString *output)
{
    // What the command records (a balance change's ledger entry) happens at the test's now.
    if (!syncClock()) {
        if (output)
            *output = m_lastError;
        return false;
    }
    return runAdmin(args, QByteArray(), output);
}

// Does not call syncClock(): time ticked so far stays in m_unsentMs, and the command runs at the
// server's last known time.
bool GameServerFixture::adminAsOperator(const QStringList &args, QString *output)
{
    return runAdmin(args, QByteArray(), output, false);
}

bool GameServerFixture::addAgent(const QString &name, const QString &password, qint64 balance)
{
    // The password goes through stdin as one line, which keeps it out of the process arguments.
    return syncClock() && runAdmin({QStringLiteral("add-agent"), name, QString::number(balance)}, password.toUtf8() + '\n', nullptr);
}

// Takes the new time from the command's own answer instead of computing it, so m_clockMs follows
// the server. It changes only on success; otherwise m_lastError tells why.
bool GameServerFixture::clockCommand(const QStringList &args)
{
    QString out;
    if (!runAdmin(QStringList{QStringLiteral("clock")} + args, QByteArray(), &out)) {
        m_lastError = QStringLiteral("clock %1: %2").arg(args.join(QLatin1Char(' ')), out.trimmed());
        return false;
    }
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    if (!o.contains(QStringLiteral("now_ms"))) {
        m_lastError = QStringLiteral("clock %1 printed %2").arg(args.join(QLatin1Char(' ')), out);
        return false;
    }
    m_clockMs = o.value(QStringLiteral("now_ms")).toInteger();
    return true;
}

QDateTime GameServerFixture::clockTime() const { return QDateTime::fromMSecsSinceEpoch(clockMs()); }

bool GameServerFixture::syncClock()
{
    if (m_unsentMs <= 0)
        return true;
    const qint64 ms = m_unsentMs;
    // Cleared before the command, because its answer already includes this time and clockMs()
    // would count it twice. A failure puts it back for the next attempt.
    m_unsentMs = 0;
    // The padding keeps the milliseconds in place: 1050 ms is sent as 1.050, not 1.50.
    if (clockCommand({QStringLiteral("advance"), QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'))}))
        return true;
    m_unsentMs = ms;
    return false;
}

bool GameServerFixture::readClock() { return syncClock() && clockCommand({QStringLiteral("show")}); }

bool GameServerFixture::setClock(qint64 ms)
{
    m_unsentMs = 0; // an absolute time replaces what was ticked
    return clockCommand({QStringLiteral("set"),
                         QStringLiteral("@%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'))});
}

bool GameServerFixture::setClockToLocal(const QTime &time)
{
    const QDateTime now = clockTime();
    QDateTime at(now.date(), time);
    // A time equal to now also moves to the next day. At 23:59:55, asking for 23:59:50 gives
    // tomorrow's.
    if (at <= now)
        at = QDateTime(now.date().addDays(1), time);
    return setClock(at);
}

// The move joins any time already ticked and goes out as one command. If sending fails, the time
// stays pending and clockMs() includes it, so calling this again would add the move twice;
// syncClock() retries it.
bool GameServerFixture::advanceClockMs(qint64 ms)
{
    if (ms <= 0) {
        m_lastError = QStringLiteral("the clock only moves forward (asked to move %1 ms)").arg(ms);
        return false;
    }
    tickClock(ms);
    return syncClock();
}

// Rounds to whole milliseconds, so a move under half a millisecond becomes 0 and is refused.
bool GameServerFixture::advanceClock(double seconds) { return advanceClockMs(qRound64(seconds * 1000)); }

// Pending time is sent first, so the clock flows on from the test's now.
bool GameServerFixture::runClock() { return syncClock() && clockCommand({QStringLiteral("run")}); }
bool GameServerFixture::freezeClock() { return syncClock() && clockCommand({QStringLiteral("freeze")}); }

// Works from the local copy of the time. With a flowing clock, call readClock() first or the
// answer may be out of date.
qint64 GameServerFixture::nextDraw(int intervalSeconds) const
{
    // As the server counts: the next multiple of the interval after now, in Unix seconds.
    const qint64 interval = intervalSeconds > 0 ? intervalSeconds : m_options.drawIntervalSeconds;
    const qint64 nowSec = clockMs() >= 0 ? clockMs() / 1000 : (clockMs() - 999) / 1000;
    // With 60-second draws, 125 gives 180. Exactly 120 also gives 180, since a draw due now is no
    // longer the next one.
    return (nowSec / interval + 1) * interval;
}

bool GameServerFixture::placeNextDraw(double secondsAhead, int intervalSeconds)
{
    const qint64 interval = intervalSeconds > 0 ? intervalSeconds : m_options.drawIntervalSeconds;
    const qint64 ahead = qRound64(secondsAhead * 1000);
    // A full interval is allowed: it is the moment the previous draw falls due.
    if (ahead <= 0 || ahead > interval * 1000) {
        m_lastError = QStringLiteral("a draw is never %1 s ahead with %2-second draws").arg(secondsAhead).arg(interval);
        return false;
    }
    qint64 target = nextDraw(int(interval)) * 1000 - ahead;
    // With 60-second draws and 45 s ahead, a clock at 130 s moves to 135, before the draw at 180.
    // At 150 s that moment has passed, so the target becomes 195, before the draw at 240.
    if (target < clockMs())
        target += interval * 1000;
    // Being there already counts as success, because advanceClockMs() refuses a move of 0.
    return target == clockMs() || advanceClockMs(target - clockMs());
}

bool GameServerFixture::advancePastDraw(double secondsAfter, int intervalSeconds)
{
    // At 130 s with 60-second draws, 2 s after the draw is 182, a move of 52 s. A negative
    // secondsAfter works only while the target is still ahead of now.
    return advanceClockMs(nextDraw(intervalSeconds) * 1000 + qRound64(secondsAfter * 1000) - clockMs());
}
