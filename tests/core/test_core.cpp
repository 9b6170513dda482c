// The shared base: value rules, request builders, time texts, stored settings, log
// redaction, scenes and their routines.
#include "FakeTransport.h"
#include "core/Answer.h"
#include "core/Controller.h"
#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/HttpResponseReader.h"
#include "core/ListContainer.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/Terminal.h"
#include "core/TimeText.h"
#include "games/Card12Game.h"
#include "games/Card16Game.h"
#include "games/Card52Game.h"
#include "games/NumberGame.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

// A controller that records what reaches it: the replies to its calls, the waits that ran out and
// how often its scene started it. The scene tests below read these counters.
class Probe : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;
    // Keeps the whole reply, so a test can tell a failed transfer from an answer and read the
    // answer's values.
    void ask(const QString &q) { call(q, [this](const ServerReply &r) { replies.append(r); }); }
    void wait(double s) { after(s, [this] { ++waitsDone; }); }
    void start() override { ++starts; }
    QList<ServerReply> replies;
    int waitsDone = 0;
    int starts = 0;
};

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keeps the stored settings of this run in a temporary folder, away from those of the user
        // who runs the tests.
        StoredSettings::setDataDir(m_dir.path());
        // routineAnswersAndWaits() expects this prefix in front of the request it made, so a test
        // that changes the base URL has to put it back.
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
    }

    // A clip is played by a SoundEffect the screens' engine makes at the first play (the
    // multimedia module is not loaded before): it gets the clip, the volume and, for a looped
    // sound, endless loops; without an engine the sound only counts its plays.
    void soundsPlayThroughTheScreensEngine()
    {
        const QString clip = QStringLiteral("qrc:/assets/sounds/click.wav");
        // Audio is switched on before the sound without an engine is played, so it is the lack of
        // an engine, and not the switch, that leaves it without an effect.
        Sound::setAudioEnabled(true);
        {
            Sound silent(nullptr, clip);
            silent.play();
            QCOMPARE(silent.playCount(), 1);
            QVERIFY(silent.children().isEmpty());
        }
        QQmlEngine engine;
        Sound::setEngine(&engine);
        Sound once(nullptr, clip);
        // The volume is set while there is no effect yet. The sound has to remember it and hand it
        // over when the first play makes the effect.
        once.setVolume(0.25);
        once.play();
        QObject *effect = once.findChild<QObject *>();
        QVERIFY(effect);
        // Asking for the class by its name spares the test the multimedia headers.
        QVERIFY(effect->inherits("QSoundEffect"));
        QCOMPARE(effect->property("source").toUrl(), QUrl(clip));
        QCOMPARE(effect->property("volume").toFloat(), 0.25f);
        QCOMPARE(effect->property("loops").toInt(), 1);
        QVERIFY(once.playing());
        once.stop();
        QVERIFY(!once.playing());

        Sound looped(nullptr, clip, true);
        looped.play();
        QObject *loopEffect = looped.findChild<QObject *>();
        QVERIFY(loopEffect);
        QCOMPARE(loopEffect->property("loops").toInt(), -2); // SoundEffect.Infinite
        // The engine is a local object, so the shared pointer to it is cleared before it goes out
        // of scope; a later play would otherwise reach a destroyed engine. The sounds are declared
        // after the engine and are therefore destroyed before it.
        Sound::setEngine(nullptr);
        Sound::setAudioEnabled(false);
    }

    // Each row reads one key in four ways: as text, as an integer, as the question whether it is
    // the number 0, and as its JSON spelling.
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
        // Only the JSON number 0 counts as zero here. The string "0" gives the same text and the
        // same integer, but isNumber() must tell the two apart.
        QTest::newRow("zero string is not zero") << QByteArray(R"({"v":"0"})") << "v" << "0" << qint64(0) << false << "\"0\"";
        // An absent key gives a null text, not merely an empty one, and the integer 0.
        QTest::newRow("absent") << QByteArray(R"({"w":1})") << "v" << QString() << qint64(0) << false << QString();
        // The fraction is cut off towards zero: -7.9 gives -7, not -8.
        QTest::newRow("truncated") << QByteArray(R"({"v":-7.9})") << "v" << "-7.9" << qint64(-7) << false << "-7.9";
        QTest::newRow("string decimal truncated") << QByteArray(R"({"v":"12.7"})") << "v" << "12.7" << qint64(12) << false << "\"12.7\"";
        QTest::newRow("word") << QByteArray(R"({"v":"abc"})") << "v" << "abc" << qint64(0) << false << "\"abc\"";
        // 4102444800 is more than a signed 32-bit integer can hold (2147483647), so a narrower
        // step on the way would change it.
        QTest::newRow("64-bit id") << QByteArray(R"({"v":4102444800})") << "v" << "4102444800" << qint64(4102444800) << false << "4102444800";
        // A list has no text and no integer value; only jsonText() gives it back.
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
        // QCOMPARE takes a null and an empty QString as equal, so the null state needs a
        // comparison of its own.
        QCOMPARE(a.text(key).isNull(), text.isNull());
        QCOMPARE(a.integer(key), integer);
        QCOMPARE(a.isNumber(key, 0), isZero);
        QCOMPARE(a.jsonText(key), json);
    }

    // Values that go on into arithmetic or a narrower type are range-checked before they
    // are converted: out of range reads as not a number, never as a wrapped value.
    void rangeCheckedReads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("lo");
        QTest::addColumn<qint64>("hi");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("ok");
        const qint64 i32lo = std::numeric_limits<qint32>::min(), i32hi = std::numeric_limits<qint32>::max();
        const qint64 i64lo = std::numeric_limits<qint64>::min(), i64hi = std::numeric_limits<qint64>::max();
        QTest::newRow("in range") << QByteArray(R"({"v":75})") << qint64(-100) << qint64(100) << qint64(75) << 75.0 << true;
        QTest::newRow("digits in range") << QByteArray(R"({"v":"75"})") << qint64(-100) << qint64(100) << qint64(75) << 75.0 << true;
        // The two reads differ here: the integer loses its fraction and becomes -7, while the
        // double stays -7.9.
        QTest::newRow("decimal truncated") << QByteArray(R"({"v":-7.9})") << qint64(-100) << qint64(100) << qint64(-7) << -7.9 << true;
        QTest::newRow("countdown 1e12") << QByteArray(R"({"v":1e12})") << qint64(-31622400) << qint64(31622400) << qint64(0) << 0.0 << false;
        QTest::newRow("1e300 as 32 bits") << QByteArray(R"({"v":1e300})") << i32lo << i32hi << qint64(0) << 0.0 << false;
        QTest::newRow("1e300 as 64 bits") << QByteArray(R"({"v":1e300})") << i64lo << i64hi << qint64(0) << 0.0 << false;
        QTest::newRow("-1e300 as digits") << QByteArray(R"({"v":"-1e300"})") << i64lo << i64hi << qint64(0) << 0.0 << false;
        // 1e19 lies above the largest signed 64-bit value, about 9.22e18, so converting it before
        // the check would be undefined.
        QTest::newRow("past 64 bits") << QByteArray(R"({"v":1e19})") << i64lo << i64hi << qint64(0) << 0.0 << false;
        QTest::newRow("top of 32 bits") << QByteArray(R"({"v":2147483647})") << i32lo << i32hi << i32hi << 2147483647.0 << true;
        // One more than the upper bound of the row before, which is still accepted: the bounds
        // themselves belong to the range.
        QTest::newRow("past 32 bits") << QByteArray(R"({"v":2147483648})") << i32lo << i32hi << qint64(0) << 0.0 << false;
        // The integer must come out exact, which a detour through a double would spoil: the
        // nearest double is 9223372036854775808, one too many. The double read still passes,
        // because its upper bound is rounded to that same value.
        QTest::newRow("64-bit digits") << QByteArray(R"({"v":"9223372036854775807"})") << i64lo << i64hi << i64hi << 9223372036854775807.0 << true;
        QTest::newRow("word") << QByteArray(R"({"v":"soon"})") << qint64(-100) << qint64(100) << qint64(0) << 0.0 << false;
        QTest::newRow("absent") << QByteArray(R"({"w":1})") << qint64(-100) << qint64(100) << qint64(0) << 0.0 << false;
        // A JSON true is not read as the number 1.
        QTest::newRow("true") << QByteArray(R"({"v":true})") << qint64(-100) << qint64(100) << qint64(0) << 0.0 << false;
    }
    void rangeCheckedReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, lo);
        QFETCH(qint64, hi);
        QFETCH(qint64, integer);
        QFETCH(double, number);
        QFETCH(bool, ok);
        const Answer a = Answer::parse(body);
        // Both flags start as the opposite of what is expected, so a read that forgets to set its
        // flag fails the comparison.
        bool intOk = !ok, numOk = !ok;
        QCOMPARE(a.integer("v", lo, hi, &intOk), integer);
        QCOMPARE(intOk, ok);
        QCOMPARE(a.number("v", double(lo), double(hi), &numOk), number);
        QCOMPARE(numOk, ok);
    }

    // A decimal read: a JSON number or plain decimal digits; every other spelling is not a
    // number, however a looser reader would take it.
    void decimalReads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("number") << QByteArray(R"({"v":89.5})") << 89.5 << true;
        QTest::newRow("whole number") << QByteArray(R"({"v":61})") << 61.0 << true;
        QTest::newRow("digits") << QByteArray(R"({"v":"61"})") << 61.0 << true;
        QTest::newRow("digits with a fraction") << QByteArray(R"({"v":"0.25"})") << 0.25 << true;
        QTest::newRow("negative digits") << QByteArray(R"({"v":"-3.5"})") << -3.5 << true;
        // From here on come spellings that a general number parser may accept, such as an
        // exponent, a blank, a plus sign or "inf". Each of them must read as 0 with the flag at
        // false.
        QTest::newRow("exponent") << QByteArray(R"({"v":"1e3"})") << 0.0 << false;
        QTest::newRow("blank around") << QByteArray(R"({"v":" 61"})") << 0.0 << false;
        QTest::newRow("plus sign") << QByteArray(R"({"v":"+61"})") << 0.0 << false;
        QTest::newRow("hex") << QByteArray(R"({"v":"0x10"})") << 0.0 << false;
        QTest::newRow("comma") << QByteArray(R"({"v":"61,5"})") << 0.0 << false;
        QTest::newRow("empty") << QByteArray(R"({"v":""})") << 0.0 << false;
        QTest::newRow("inf") << QByteArray(R"({"v":"inf"})") << 0.0 << false;
        QTest::newRow("true") << QByteArray(R"({"v":true})") << 0.0 << false;
        QTest::newRow("null") << QByteArray(R"({"v":null})") << 0.0 << false;
        QTest::newRow("absent") << QByteArray(R"({"w":1})") << 0.0 << false;
        // The spelling is fine, but 99999999999 is far above the limit of 1e6 that decimalReads()
        // passes.
        QTest::newRow("out of range") << QByteArray(R"({"v":"99999999999"})") << 0.0 << false;
    }
    void decimalReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected flag, as in rangeCheckedReads().
        bool read = !ok;
        // QTEST looks up the expected value in the column of that name, which is why this function
        // does not fetch it.
        QTEST(Answer::parse(body).decimal("v", -1e6, 1e6, &read), "value");
        QCOMPARE(read, ok);
    }

    // success() and rejected() are not opposites: an answer may be neither. Only the row with the
    // broken JSON is rejected.
    void outcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("success") << QByteArray(R"({"message":"success"})") << true << false;
        // The word is compared exactly: a capital letter, or a blank in front as in the next row,
        // is no success.
        QTest::newRow("capital") << QByteArray(R"({"message":"Success"})") << false << false;
        QTest::newRow("blank") << QByteArray(R"({"message":" success"})") << false << false;
        QTest::newRow("no message") << QByteArray(R"({"name":"a"})") << false << false;
        // An empty body, an HTML page and a bare array are no success, but they do not count as
        // rejected JSON either.
        QTest::newRow("empty body") << QByteArray("") << false << false;
        QTest::newRow("html page") << QByteArray("<html>502</html>") << false << false;
        QTest::newRow("bare array") << QByteArray("[1,2]") << false << false;
        // The closing brace is missing. The text inside says success, but an object that is cut
        // off must not be taken for one.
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

    // The HTTP answer reader, fed whole and one byte at a time: framing by length, chunks
    // and the end of the connection, interim answers, and what makes an answer unusable.
    void httpAnswers_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("closed"); // the connection ends after the bytes
        QTest::addColumn<int>("status");  // 0: unusable
        QTest::addColumn<QByteArray>("body");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("length") << ok + "Content-Length: 5\r\n\r\nhello" << false << 200 << QByteArray("hello");
        // The length announces 2 bytes, so "he" is the body and the other 3 bytes are left out.
        QTest::newRow("bytes past the length ignored") << ok + "Content-Length: 2\r\n\r\nhello" << false << 200 << QByteArray("he");
        // The first chunk has 3 bytes and an extension after the semicolon, the second has 2, and
        // together they make "hello". The chunk of size 0 ends the body, and the trailer line
        // after it does not become part of it.
        QTest::newRow("chunks with a trailer") << ok + "Transfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nT: 1\r\n\r\n"
                                               << false << 200 << QByteArray("hello");
        // Going by the length would give only "h"; the chunks give the whole "hi".
        QTest::newRow("chunks win over a length") << ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n"
                                                  << false << 200 << QByteArray("hi");
        // With neither a length nor chunks only the end of the connection completes the body, so
        // this row needs the call to finish().
        QTest::newRow("until the end of the connection") << QByteArray("HTTP/1.0 200 OK\r\n\r\n{}") << true << 200 << QByteArray("{}");
        // The interim answer has a status and a head of its own; the reader must pass over it and
        // report the 200 that follows.
        QTest::newRow("interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\n{}" << false << 200 << QByteArray("{}");
        // A 204 has no body, so the answer is complete after its head, without a length and
        // without the connection closing.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << 204 << QByteArray();
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 1\n\nx") << false << 404 << QByteArray("x");
        // Only 5 of the 10 announced bytes came before the end, so the answer is unusable and the
        // part that did arrive must not pass for a body.
        QTest::newRow("cut short") << ok + "Content-Length: 10\r\n\r\nhello" << true << 0 << QByteArray();
        QTest::newRow("chunks cut short") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel" << true << 0 << QByteArray();
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << true << 0 << QByteArray();
        QTest::newRow("conflicting lengths") << ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab" << false << 0 << QByteArray();
        // A repeated length is accepted when the values agree; the row before shows that differing
        // ones are not.
        QTest::newRow("equal lengths are one") << ok + "Content-Length: 2, 2\r\n\r\nab" << false << 200 << QByteArray("ab");
        QTest::newRow("signed length") << ok + "Content-Length: -1\r\n\r\n" << false << 0 << QByteArray();
        // One byte more than the limit of 64. The announcement alone is enough to fail, before any
        // of the body has come.
        QTest::newRow("length over the cap") << ok + "Content-Length: 65\r\n\r\n" << false << 0 << QByteArray();
        // No length announces this body, so the limit has to be applied while its 65 bytes are
        // counted.
        QTest::newRow("body over the cap") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(65, 'x') << true << 0 << QByteArray();
        // The size is the largest 64-bit number. Adding it to a byte count could wrap round to a
        // small value, so it must be refused as soon as it is read.
        QTest::newRow("chunk over the cap") << ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n" << false << 0 << QByteArray();
        QTest::newRow("head over its cap") << ok + "X: " + QByteArray(200, 'h') + "\r\n\r\n" << false << 0 << QByteArray();
        QTest::newRow("no answer") << QByteArray() << true << 0 << QByteArray();
    }
    void httpAnswers()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Feeding single bytes puts a break at every possible place, within a line end or a chunk
        // size too. The result must be the same as for one piece.
        for (const bool bytewise : {false, true}) {
            // A body of at most 64 bytes and a head of at most 128: the rows with 65 and with 200
            // bytes are built to exceed these limits.
            HttpResponseReader r(64, 128);
            if (bytewise) {
                for (char c : raw)
                    r.feed(&c, 1);
            } else {
                r.feed(raw);
            }
            if (closed)
                r.finish();
            // A row with status 0 whose connection stays open must fail from its bytes alone,
            // since finish() is not called for it.
            QCOMPARE(r.state(), status ? HttpResponseReader::State::Done : HttpResponseReader::State::Failed);
            if (status) {
                QCOMPARE(r.status(), status);
                QCOMPARE(r.body(), body);
            } else {
                QVERIFY(!r.error().isEmpty());
            }
        }
    }

    void requests_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("version") << Protocol::version() << "login.php?method=version";
        // The values contain the characters that separate a query. Unless they are encoded, the
        // password "p&=1" would end at its first character and begin another parameter.
        QTest::newRow("login encoded") << Protocol::login("a b&c", "p&=1", "dev 1", "Phone")
                                       << "login.php?method=login&uname=a%20b%26c&pass=p%26%3D1&deviceid=dev%201&devicetype=Phone";
        QTest::newRow("checkgame") << Protocol::checkGame("ann") << "login.php?method=checkgame&uname=ann";
        QTest::newRow("change") << Protocol::changePassword("ann", "o", "n") << "login.php?method=change&uname=ann&oldpass=o&newpass=n";
        QTest::newRow("details 12") << Protocol::details("12cardapi.php", "ann") << "12cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details 16") << Protocol::details("16cardapi.php", "ann") << "16cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details 52") << Protocol::details("52cardapi.php", "ann") << "52cardapi.php?method=gameid&uname=ann";
        QTest::newRow("details number") << Protocol::details("numberapi.php", "ann") << "numberapi.php?method=gameid&uname=ann";
        QTest::newRow("results") << Protocol::results("12cardapi.php") << "12cardapi.php?method=getresult";
        QTest::newRow("balance") << Protocol::balance("numberapi.php", "ann") << "numberapi.php?method=getbalance&uname=ann";
        QTest::newRow("lastwon") << Protocol::lastWon("52cardapi.php", "ann", "1700000000") << "52cardapi.php?method=lastwon&uname=ann&gid=1700000000";
        QVector<int> s12(12, 0);
        // Stakes are counted from 0 and the request's fields from 1, so index 1 is sent as no2.
        s12[1] = 10;
        QTest::newRow("buy 12 queen of spades") << Protocol::buyTicket("12cardapi.php", Card12Game::definition().board, "ann", "1700000000", s12, 10)
            << "12cardapi.php?method=buyticket&player=ann&gameid=1700000000&no1=0&no2=10&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=10";
        QVector<int> s16(16, 0);
        // The last index of the board, 15, has to come out as no16.
        s16[15] = 5;
        QTest::newRow("buy 16") << Protocol::buyTicket("16cardapi.php", Card16Game::definition().board, "a b", "7", s16, 5)
            << "16cardapi.php?method=buyticket&player=a%20b&gameid=7&no1=0&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&no13=0&no14=0&no15=0&no16=5&total=5";
        QVector<int> s10(10, 0);
        s10[0] = 5;
        s10[9] = 50;
        // There are ten stakes but twelve fields: no11 and no12 are sent as 0. The first stake of
        // 5 and the last of 50 make the total of 55.
        QTest::newRow("buy number") << Protocol::buyTicket("numberapi.php", NumberGame::definition().board, "ann", "7", s10, 55)
            << "numberapi.php?method=buyticket&player=ann&gameid=7&no1=5&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=50&no11=0&no12=0&total=55";
        // The 52-card board lists its cards in row order (spades, hearts, clubs, diamonds) and
        // sends each under its card code, "total" first: 3S is no3, AH (the fourteenth) no40.
        QVector<int> s52(52, 0);
        s52[2] = 7;
        s52[13] = 5;
        QString expected52 = "52cardapi.php?method=buyticket&player=ann&gameid=7&total=12";
        // Builds the expected fields in the order of the card codes: no3 has the 7, no40 the 5 and
        // the other fifty are 0. Sending the stakes in the order of the board would put the 5 into
        // no14 instead.
        for (int i = 1; i <= 52; ++i)
            expected52 += QStringLiteral("&no%1=%2").arg(i).arg(i == 3 ? 7 : i == 40 ? 5 : 0);
        QTest::newRow("buy 52 total first, by card code")
            << Protocol::buyTicket("52cardapi.php", Card52Game::definition().board, "ann", "7", s52, 12) << expected52;
        QTest::newRow("allresult") << Protocol::allResults("16cardapi.php") << "16cardapi.php?method=getallresult";
        // The ampersand in the name must be encoded here too, where the name travels as "dealer".
        QTest::newRow("tickets") << Protocol::userTickets("12cardapi.php", "a&b") << "12cardapi.php?method=getusertickets&dealer=a%26b";
        QTest::newRow("cancel") << Protocol::cancelTicket("numberapi.php", "ann", "1234", "50", "1700000000")
            << "numberapi.php?method=cancleticket&dealer=ann&ticketid=1234&price=50&gameid=1700000000";
        QTest::newRow("report") << Protocol::report("52cardapi.php", "ann", "2024-03-01", "2024-03-03")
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
        // In these patterns "hh" is the hour of a 12-hour clock, which shows midnight as 12 and
        // not as 00, and "tt" is AM or PM. "HH" in the rows above is the 24-hour clock.
        QTest::newRow("midnight is 12 AM") << qint64(0) << "dd/MM/yy || hh:mm:tt" << "01/01/70 || 12:00:AM";
        QTest::newRow("noon is 12 PM") << qint64(43200) << "dd/MM/yy || hh:mm:tt" << "01/01/70 || 12:00:PM";
        // 1669057500 is 19:05 UTC on 21 November 2022, which the 12-hour clock shows as 07:05 PM.
        QTest::newRow("evening") << qint64(1669057500) << "dd/MM/yy hh:mm:tt" << "21/11/22 07:05:PM";
        QTest::newRow("clock") << qint64(1669057509) << "dd/MM/yy \n hh:mm:ss:tt" << "21/11/22 \n 07:05:09:PM";
        // The value no longer fits a signed 32-bit integer, so the seconds must stay 64 bits wide
        // all the way.
        QTest::newRow("after 2038") << qint64(4102444800) << "yyyy-MM-dd" << "2100-01-01";
    }
    void timeTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        const QDateTime t = TimeText::UnixTimeStampToDateTime(seconds);
        // The time has to carry a time zone of its own rather than count as local time; otherwise
        // the texts would change with the zone of the machine that runs the test.
        QCOMPARE(t.timeSpec(), Qt::TimeZone);
        QCOMPARE(TimeText::format(t, pattern), expected);
    }

    void storedSettings()
    {
        // Keys that were never stored read as 0 and as an empty text.
        QCOMPARE(StoredSettings::getInt("Show"), 0);
        QCOMPARE(StoredSettings::getString("uname"), QString());
        StoredSettings::setString("uname", "ann");
        StoredSettings::setInt("Show", 1);
        // The second write has to replace the first: a store that brought back the older value
        // after the reload would give 1.
        StoredSettings::setInt("Show", 0);
        StoredSettings::setDataDir(m_dir.path()); // as after a restart
        QCOMPARE(StoredSettings::getString("uname"), QString("ann"));
        QCOMPARE(StoredSettings::getInt("Show"), 0);
        StoredSettings::setString("balance", "12.5");
        QCOMPARE(StoredSettings::getInt("balance"), 0); // not an integer: reads as 0
    }

    // Without a graphics device the screens are drawn by the software renderer; the
    // operator's word decides either way.
    void rendererChoice_data()
    {
        QTest::addColumn<QByteArray>("wanted");
        QTest::addColumn<QString>("device"); // made in the device folder; "" none, "-" no folder
        QTest::addColumn<bool>("software");
        // With no word given, or with "auto", the device folder decides: a render node or a card
        // means that the software renderer is not needed.
        QTest::newRow("no device") << QByteArray() << QString() << true;
        QTest::newRow("no device folder") << QByteArray("auto") << QString("-") << true;
        QTest::newRow("render node") << QByteArray() << QString("renderD128") << false;
        QTest::newRow("card only") << QByteArray("auto") << QString("card0") << false;
        // Entries of another name do not count as a graphics device, so a folder that is there but
        // holds only such an entry still leads to software.
        QTest::newRow("something else") << QByteArray() << QString("by-path") << true;
        QTest::newRow("software asked") << QByteArray("software") << QString("renderD128") << true;
        QTest::newRow("gpu asked") << QByteArray("gpu") << QString() << false;
        // A word that is not known does not force anything; the device found in the folder
        // decides, as with "auto".
        QTest::newRow("unknown word") << QByteArray("fast") << QString("renderD128") << false;
    }
    void rendererChoice()
    {
        QFETCH(QByteArray, wanted);
        QFETCH(QString, device);
        QFETCH(bool, software);
        QTemporaryDir dir;
        const QString folder = dir.filePath("dri");
        // "-" leaves the folder out altogether, while an empty text makes it and leaves it empty.
        if (device != "-")
            QVERIFY(QDir().mkpath(folder));
        if (!device.isEmpty() && device != "-") {
            // An ordinary empty file will do in place of a device node, because the choice depends
            // on the entry's name.
            QFile f(folder + "/" + device);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Only the question of software or not is compared; the rows do not tell other renderers
        // apart.
        QCOMPARE(Terminal::pickRenderer(wanted, folder) == Terminal::Renderer::Software, software);
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The encoded "%26" belongs to the password. The mask has to reach to the next real "&",
        // or the end of the password would stay readable.
        QTest::newRow("login") << "https://h/cp/api/login.php?method=login&uname=a&pass=s3cr%26t&deviceid=d"
                               << "https://h/cp/api/login.php?method=login&uname=a&pass=***&deviceid=d";
        // The old and the new password are masked as well, each under its own key, and the keys
        // stay readable.
        QTest::newRow("change") << "login.php?method=change&uname=a&oldpass=x&newpass=y"
                                << "login.php?method=change&uname=a&oldpass=***&newpass=***";
        // "passer" is a value that merely begins like the key, so nothing may be masked here.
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
        // The message takes the way of an ordinary log line, through a logging category and the
        // installed handler, so this covers the file itself and not just redact().
        qCInfo(lcNet).noquote() << "GET https://h/cp/api/login.php?method=login&uname=a&pass=hunter2";
        Log::uninstall();
        QFile f(dir.filePath("terminal.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray log = f.readAll();
        // The masked text proves that the line was written at all. Without this check an empty log
        // would pass the next one.
        QVERIFY(log.contains("pass=***"));
        QVERIFY(!log.contains("hunter2"));
    }

    void baseUrlRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::newRow("good") << "https://games.example:8443/cp/api/" << true;
        QTest::newRow("http") << "http://games.example/cp/api/" << false;
        // The scheme is right but the path is not: "/api/" lacks the "/cp" in front of it.
        QTest::newRow("wrong path") << "https://games.example/api/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void baseUrlRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QString error;
        QCOMPARE(Deployment::validBaseUrl(url, &error), ok);
        // An error text is given exactly when the address is refused.
        QCOMPARE(error.isEmpty(), ok);
    }

    // The settle time after a lost answer: terminal.conf's settle_seconds, the option
    // --settle-seconds over it, 30 when neither gives a usable number of seconds.
    void settleSetting_data()
    {
        QTest::addColumn<QString>("conf");   // the settle_seconds line's value; empty: no line
        QTest::addColumn<QString>("option"); // empty: not given
        QTest::addColumn<int>("seconds");
        QTest::newRow("default") << "" << "" << 30;
        QTest::newRow("from the file") << "45" << "" << 45;
        QTest::newRow("the option wins") << "45" << "60" << 60;
        // 0 is a usable number and must not be mistaken for a missing setting, which would give
        // 30.
        QTest::newRow("0: the first list settles it") << "0" << "" << 0;
        // A negative number or a word is ignored without making the load fail, and the 30 seconds
        // set beforehand stay.
        QTest::newRow("negative ignored") << "-5" << "" << 30;
        QTest::newRow("not a number ignored") << "soon" << "" << 30;
    }
    void settleSetting()
    {
        QFETCH(QString, conf);
        QFETCH(QString, option);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("terminal.conf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file needs an address that passes the rule in baseUrlRule(), so that the settle time
        // is all that differs from row to row.
        f.write("base_url=https://games.example/cp/api/\n");
        if (!conf.isEmpty())
            f.write("settle_seconds=" + conf.toUtf8() + "\n");
        f.close();
        QStringList args = {QStringLiteral("terminal"), QStringLiteral("--config"), file, QStringLiteral("--data-dir"), dir.path()};
        if (!option.isEmpty())
            args << QStringLiteral("--settle-seconds") << option;
        // Loading writes into settings that all tests of this program share. They are kept here
        // and put back at the end, because later tests still count on the base URL from
        // initTestCase().
        const QString baseUrl = StaticStrings::baseURL, dataDir = StaticStrings::dataDir, ca = StaticStrings::caFile,
                      update = StaticStrings::updatePage;
        // Each row starts from the default, so a row that expects 30 cannot get by on, or fail
        // from, the value the row before it loaded.
        StaticStrings::settleSeconds = 30;
        QString error;
        QVERIFY2(Deployment::load(args, &error), qPrintable(error));
        QTEST(StaticStrings::settleSeconds, "seconds");
        StaticStrings::settleSeconds = 30;
        StaticStrings::baseURL = baseUrl;
        StaticStrings::dataDir = dataDir;
        StaticStrings::caFile = ca;
        StaticStrings::updatePage = update;
    }

    // A scene's routines end with it: an answer or a wait that arrives after the scene was
    // left is dropped and touches nothing.
    void answersAfterSceneChangeAreDropped()
    {
        FakeTransport net;
        // The guarded pointers turn null when their objects are destroyed, which lets the last
        // check see that deleting the scene took its controller along.
        QPointer<Scene> scene = new Scene("A");
        auto *probe = new Probe(scene);
        QPointer<Probe> guard(probe);
        probe->ask("12cardapi.php?method=getbalance&uname=a");
        probe->wait(0.5);
        QCOMPARE(net.pendingCount(), 1);
        scene->end();
        QCOMPARE(net.pendingCount(), 0);     // the request was aborted
        // The clock moves a whole second, twice the wait of 0.5, so a wait that had survived the
        // end of the scene would certainly show in the counter.
        FrameClock::instance()->advance(1.0); // the wait would have elapsed
        QCOMPARE(probe->waitsDone, 0);
        QVERIFY(probe->replies.isEmpty());
        delete scene;
        QVERIFY(guard.isNull());
    }

    // A held scene is shown but not started; releasing starts only the scene open then,
    // once, and a scene loaded after the release starts at once.
    void heldSceneStartsOnRelease()
    {
        SceneManager *scenes = SceneManager::instance();
        // Returns a function that makes a new scene with one probe in it at each load. It keeps
        // only the pointer to the name, which is enough because the names passed in are string
        // literals and last as long as the program.
        auto factory = [](const char *name) {
            return [name] { auto *s = new Scene(QString::fromLatin1(name)); new Probe(s); return s; };
        };
        scenes->registerScene("HeldA", "A.qml", factory("HeldA"));
        scenes->registerScene("HeldB", "B.qml", factory("HeldB"));
        // Looks up the probe of the scene open at that moment. Each load makes a new one, so a
        // pointer kept from before would read the wrong counter.
        const auto starts = [&] { return scenes->scene()->findChild<Probe *>()->starts; };

        scenes->holdStarts();
        scenes->load("HeldA");
        QCOMPARE(starts(), 0);
        scenes->load("HeldB"); // left before the release: A never starts
        QCOMPARE(starts(), 0);
        scenes->releaseStarts();
        QCOMPARE(scenes->sceneName(), QString("HeldB"));
        QCOMPARE(starts(), 1);
        // A second release finds nothing waiting; the scene must not be started again.
        scenes->releaseStarts();
        QCOMPARE(starts(), 1);
        scenes->load("HeldA");
        // This probe is new, so its 1 comes from the load just made and not from the hold before.
        QCOMPARE(starts(), 1);
        // Ends the last scene, so none of its routines can run on into the tests that follow.
        scenes->scene()->end();
    }

    void routineAnswersAndWaits()
    {
        FakeTransport net;
        // The prepared answer is chosen by a piece of the request's text, and it has to be in
        // place before the requests are delivered.
        net.answer("getbalance", R"({"message":"success","balance":"90"})");
        Scene scene("A");
        auto *probe = new Probe(&scene);
        probe->ask("12cardapi.php?method=getbalance&uname=a");
        QVERIFY(probe->replies.isEmpty()); // answers come when the test delivers them
        // The result is the number of requests delivered, so this also shows that one call made
        // one request.
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(probe->replies.size(), 1);
        QVERIFY(probe->replies[0].success());
        QCOMPARE(probe->replies[0].answer.text("balance"), QString("90"));
        QCOMPARE(net.requests.first(), QString("https://server.test/cp/api/12cardapi.php?method=getbalance&uname=a"));
        probe->wait(0.5);
        // The wait of 0.5 seconds is still running after 0.3 and is over after 0.6. The two steps
        // show that it neither ends early nor gets lost between frames.
        FrameClock::instance()->advance(0.3);
        QCOMPARE(probe->waitsDone, 0);
        FrameClock::instance()->advance(0.3);
        QCOMPARE(probe->waitsDone, 1);
        net.fail("lastwon");
        probe->ask("12cardapi.php?method=lastwon&uname=a&gid=1");
        QCOMPARE(net.deliverAll(), 1);
        QCOMPARE(probe->replies.size(), 2);
        // A failed transfer still reaches the routine as a reply, marked as such, so a controller
        // gets the chance to react to it instead of waiting for good.
        QVERIFY(probe->replies[1].transferFailed);
        QVERIFY(!probe->replies[1].success());
    }

    void findInScene()
    {
        Scene scene("A");
        // An empty scene gives a null pointer, so whoever looks for a controller that may be
        // absent has to check the result.
        QCOMPARE(scene.find<Probe>(), nullptr);
        auto *p = new Probe(&scene);
        QCOMPARE(scene.find<Probe>(), p);
    }

    void clearChildren()
    {
        ListContainer list;
        // Clearing a list that has no rows is allowed and leaves it empty.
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
    // Lives as long as the test object, because the stored settings point into this folder from
    // initTestCase() on.
    QTemporaryDir m_dir;
};

// Starts a core application without a graphical interface, so these tests need no display.
QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
