// The shared base: value rules, request builders, time texts, stored settings, log
// redaction, scenes and their routines.
#include "FakeTransport.h"
#include "core/Answer.h"
#include "core/Controller.h"
#include "core/FrameClock.h"
#include "core/ListContainer.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class Probe : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;
    void ask(const QString &q) { call(q, [this](const ServerReply &r) { replies.append(r); }); }
    void wait(double s) { after(s, [this] { ++waitsDone; }); }
    QList<ServerReply> replies;
    int waitsDone = 0;
};

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StoredSettings::setDataDir(m_dir.path());
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    }

    void valueRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<bool>("isZero");
        QTest::addColumn<QString>("json");
        QTest::newRow("number") << QByteArray(R"({"v":5})") << "v" << "5" << qint64(5) << false << "5";
        QTest::newRow("digit string") << QByteArray(R"({"v":"5"})") << "v" << "5" << qint64(5) << false << "\"5\"";
        QTest::newRow("zero number") << QByteArray(R"({"v":0})") << "v" << "0" << qint64(0) << true << "0";
        QTest::newRow("zero string is not zero") << QByteArray(R"({"v":"0"})") << "v" << "0" << qint64(0) << false << "\"0\"";
        QTest::newRow("absent") << QByteArray(R"({"w":1})") << "v" << QString() << qint64(0) << false << QString();
        QTest::newRow("truncated") << QByteArray(R"({"v":-7.9})") << "v" << "-7.9" << qint64(-7) << false << "-7.9";
        QTest::newRow("string decimal truncated") << QByteArray(R"({"v":"12.7"})") << "v" << "12.7" << qint64(12) << false << "\"12.7\"";
        QTest::newRow("word") << QByteArray(R"({"v":"abc"})") << "v" << "abc" << qint64(0) << false << "\"abc\"";
        QTest::newRow("64-bit id") << QByteArray(R"({"v":4102444800})") << "v" << "4102444800" << qint64(4102444800) << false << "4102444800";
        QTest::newRow("array") << QByteArray(R"({"v":[1]})") << "v" << QString() << qint64(0) << false << "[1]";
    }
    void valueRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        QFETCH(bool, isZero);
        QFETCH(QString, json);
        const Answer a = Answer::parse(body);
        QCOMPARE(a.text(key), text);
        QCOMPARE(a.text(key).isNull(), text.isNull());
        QCOMPARE(a.integer(key), integer);
        QCOMPARE(a.isNumber(key, 0), isZero);
        QCOMPARE(a.jsonText(key), json);
    }

    void outcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("success") << QByteArray(R"({"message":"success"})") << true << false;
        QTest::newRow("capital") << QByteArray(R"({"message":"Success"})") << false << false;
        QTest::newRow("blank") << QByteArray(R"({"message":" success"})") << false << false;
        QTest::newRow("no message") << QByteArray(R"({"name":"a"})") << false << false;
        QTest::newRow("empty body") << QByteArray("") << false << false;
        QTest::newRow("html page") << QByteArray("<html>502</html>") << false << false;
        QTest::newRow("bare array") << QByteArray("[1,2]") << false << false;
        QTest::newRow("broken json") << QByteArray(R"({"message":"success")") << false << true;
    }
    void outcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(bool, rejected);
        const Answer a = Answer::parse(body);
        QCOMPARE(a.success(), success);
        QCOMPARE(a.rejected(), rejected);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << Protocol::version() << "login.php?method=version";
        QTest::newRow("login encoded") << Protocol::login("a b&c", "p&=1", "dev 1", "Phone")
                                       << "login.php?method=login&uname=a%20b%26c&pass=p%26%3D1&deviceid=dev%201&devicetype=Phone";
        QTest::newRow("checkgame") << Protocol::checkGame("ann") << "login.php?method=checkgame&uname=ann";
        QTest::newRow("change") << Protocol::changePassword("ann", "o", "n") << "login.php?method=change&uname=ann&oldpass=o&newpass=n";
        QTest::newRow("details 12") << Protocol::details(Game::Card12, "ann") << "12cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details 16") << Protocol::details(Game::Card16, "ann") << "16cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details 52") << Protocol::details(Game::Card52, "ann") << "52cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details number") << Protocol::details(Game::Number, "ann") << "numberapi.php?method=gameid&uname=ann";
        QTest::newRow("results") << Protocol::results(Game::Card12) << "12cardapi.php?method=getresult";
        QTest::newRow("balance") << Protocol::balance(Game::Number, "ann") << "numberapi.php?method=getbalance&uname=ann";
        QTest::newRow("lastwon") << Protocol::lastWon(Game::Card52, "ann", "1700000000") << "52cardapi.php?method=lastwon&uname=ann&gid=1700000000";
        QVector<int> s12(12, 0);
        s12[1] = 10;
        QTest::newRow("buy 12 queen of spades") << Protocol::buyTicket(Game::Card12, "ann", "1700000000", s12, 10)
            << "12cardapi.php?method=buyticket&player=ann&gameid=1700000000&no1=0&no2=10&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=10";
        QVector<int> s16(16, 0);
        s16[15] = 5;
        QTest::newRow("buy 16") << Protocol::buyTicket(Game::Card16, "a b", "7", s16, 5)
            << "16cardapi.php?method=buyticket&player=a%20b&gameid=7&no1=0&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&no13=0&no14=0&no15=0&no16=5&total=5";
        QVector<int> s10(10, 0);
        s10[0] = 5;
        s10[9] = 50;
        QTest::newRow("buy number") << Protocol::buyTicket(Game::Number, "ann", "7", s10, 55)
            << "numberapi.php?method=buyticket&player=ann&gameid=7&no1=5&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=50&no11=0&no12=0&total=55";
        QStringList s52;
        for (int i = 1; i <= 52; ++i)
            s52 << (i == 40 ? "5" : (i == 3 ? "x" : "0"));
        QString expected52 = "52cardapi.php?method=buyticket&player=ann&gameid=7&total=5";
        for (int i = 1; i <= 52; ++i)
            expected52 += QStringLiteral("&no%1=%2").arg(i).arg(s52[i - 1]);
        QTest::newRow("buy 52 total first") << Protocol::buyTicket52("ann", "7", s52) << expected52;
        QTest::newRow("allresult") << Protocol::allResults(Game::Card16) << "16cardapi.php?method=getallresult";
        QTest::newRow("tickets") << Protocol::userTickets(Game::Card12, "a&b") << "12cardapi.php?method=getusertickets&dealer=a%26b";
        QTest::newRow("cancel") << Protocol::cancelTicket(Game::Number, "ann", "1234", "50", "1700000000")
            << "numberapi.php?method=cancleticket&dealer=ann&ticketid=1234&price=50&gameid=1700000000";
        QTest::newRow("report") << Protocol::report(Game::Card52, "ann", "2024-03-01", "2024-03-03")
            << "52cardapi.php?method=getreport&player=ann&startdate=2024-03-01&endate=2024-03-03";
    }
    void requests()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("epoch") << qint64(0) << "yyyy-MM-dd HH:mm:ss" << "1970-01-01 00:00:00";
        QTest::newRow("one day") << qint64(86400) << "yyyy-MM-dd HH:mm:ss" << "1970-01-02 00:00:00";
        QTest::newRow("midnight is 12 AM") << qint64(0) << "dd/MM/yy || hh:mm:tt" << "01/01/70 || 12:00:AM";
        QTest::newRow("noon is 12 PM") << qint64(43200) << "dd/MM/yy || hh:mm:tt" << "01/01/70 || 12:00:PM";
        QTest::newRow("evening") << qint64(1669057500) << "dd/MM/yy hh:mm:tt" << "21/11/22 07:05:PM";
        QTest::newRow("clock") << qint64(1669057509) << "dd/MM/yy \n hh:mm:ss:tt" << "21/11/22 \n 07:05:09:PM";
        QTest::newRow("after 2038") << qint64(4102444800) << "yyyy-MM-dd" << "2100-01-01";
    }
    void timeTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QDateTime t = TimeText::UnixTimeStampToDateTime(seconds);
        QCOMPARE(t.timeSpec(), Qt::TimeZone);
        QCOMPARE(TimeText::format(t, pattern), expected);
    }

    void storedSettings()
    {
        QCOMPARE(StoredSettings::getInt("Show"), 0);
        QCOMPARE(StoredSettings::getString("uname"), QString());
        StoredSettings::setString("uname", "ann");
        StoredSettings::setInt("Show", 1);
        StoredSettings::setInt("Show", 0);
        StoredSettings::setDataDir(m_dir.path()); // as after a restart
        QCOMPARE(StoredSettings::getString("uname"), QString("ann"));
        QCOMPARE(StoredSettings::getInt("Show"), 0);
        StoredSettings::setString("balance", "12.5");
        QCOMPARE(StoredSettings::getInt("balance"), 0); // not an integer: reads as 0
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("login") << "https://h/cp/api/login.php?method=login&uname=a&pass=s3cr%26t&deviceid=d"
                               << "https://h/cp/api/login.php?method=login&uname=a&pass=***&deviceid=d";
        QTest::newRow("change") << "login.php?method=change&uname=a&oldpass=x&newpass=y"
                                << "login.php?method=change&uname=a&oldpass=***&newpass=***";
        QTest::newRow("nothing secret") << "12cardapi.php?method=getbalance&uname=passer" << "12cardapi.php?method=getbalance&uname=passer";
    }
    void redaction()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Log::redact(in), out);
    }

    void logFileNeverHoldsPassword()
    {
        QTemporaryDir dir;
        Log::install(dir.path());
        qCInfo(lcNet).noquote() << "GET https://h/cp/api/login.php?method=login&uname=a&pass=hunter2";
        Log::uninstall();
        QFile f(dir.filePath("terminal.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray log = f.readAll();
        QVERIFY(log.contains("pass=***"));
        QVERIFY(!log.contains("hunter2"));
    }

    void baseUrlRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::newRow("good") << "https://games.example:8443/cp/api/" << true;
        QTest::newRow("http") << "http://games.example/cp/api/" << false;
        QTest::newRow("wrong path") << "https://games.example/api/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void baseUrlRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QString error;
        QCOMPARE(Deployment::validBaseUrl(url, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
    }

    // A scene's routines end with it: an answer or a wait that arrives after the scene was
    // left is dropped and touches nothing.
    void answersAfterSceneChangeAreDropped()
    {
        FakeTransport net;
        QPointer<Scene> scene = new Scene("A");
        auto *probe = new Probe(scene);
        QPointer<Probe> guard(probe);
        probe->ask("12cardapi.php?method=getbalance&uname=a");
        probe->wait(0.5);
        QCOMPARE(net.pendingCount(), 1);
        scene->end();
        QCOMPARE(net.pendingCount(), 0);     // the request was aborted
        FrameClock::instance()->advance(1.0); // the wait would have elapsed
        QCOMPARE(probe->waitsDone, 0);
        QVERIFY(probe->replies.isEmpty());
        delete scene;
        QVERIFY(guard.isNull());
    }

    void routineAnswersAndWaits()
    {
        FakeTransport net;
        net.answer("getbalance", R"({"message":"success","balance":"90"})");
        Scene scene("A");
        auto *probe = new Probe(&scene);
        probe->ask("12cardapi.php?method=getbalance&uname=a");
        QVERIFY(probe->replies.isEmpty()); // answers come when the test delivers them
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(probe->replies.size(), 1);
        QVERIFY(probe->replies[0].success());
        QCOMPARE(probe->replies[0].answer.text("balance"), QString("90"));
        QCOMPARE(net.requests.first(), QString("https://server.test/cp/api/12cardapi.php?method=getbalance&uname=a"));
        probe->wait(0.5);
        FrameClock::instance()->advance(0.3);
        QCOMPARE(probe->waitsDone, 0);
        FrameClock::instance()->advance(0.3);
        QCOMPARE(probe->waitsDone, 1);
        net.fail("lastwon");
        probe->ask("12cardapi.php?method=lastwon&uname=a&gid=1");
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(probe->replies.size(), 2);
        QVERIFY(probe->replies[1].transferFailed);
        QVERIFY(!probe->replies[1].success());
    }

    void findInScene()
    {
        Scene scene("A");
        QCOMPARE(scene.find<Probe>(), nullptr);
        auto *p = new Probe(&scene);
        QCOMPARE(scene.find<Probe>(), p);
    }

    void clearChildren()
    {
        ListContainer list;
        MyExtension::ClearChildren(&list);
        QCOMPARE(list.count(), 0);
        for (int i = 0; i < 3; ++i)
            list.addRow({ListRow::Kind::Text, ListRow::Kind::Button});
        QCOMPARE(list.count(), 3);
        QPointer<ListRow> first = list.row(0);
        MyExtension::ClearChildren(&list);
        QCOMPARE(list.count(), 0);
        QVERIFY(first.isNull()); // destroyed at once, not at the end of the frame
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
