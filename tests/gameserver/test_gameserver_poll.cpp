// The front threads' socket poll, on socket pairs: what it reports and to whom, since every
// connection of the server is driven by nothing else.
#include "http/SocketPoll.h"

#include <QCoreApplication>
#include <QtTest>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct Recorder : SocketPoll::Client
{
    int reads = 0;
    int writes = 0;
    std::function<void()> onReady;
    void socketReady(bool readable, bool writable) override
    {
        reads += readable;
        writes += writable;
        if (onReady)
            onReady();
    }
};

struct Pair
{
    int fd[2] = {-1, -1};
    Pair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd); }
    ~Pair()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void send(const char *s) const { QCOMPARE(::write(fd[1], s, strlen(s)), ssize_t(strlen(s))); }
};

// One pass of the event loop per call: each pass hands out what is ready then.
void passes(int n)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class TestGameServerPoll : public QObject
{
    Q_OBJECT
private slots:
    // Reported for as long as it lasts and only for what is wanted: readiness nobody asked
    // for is never reported, a change of interest takes at once.
    void levelTriggered()
    {
        SocketPoll poll;
        QVERIFY(poll.isValid());
        Pair p;
        Recorder r;
        poll.watch(p.fd[0], &r, true, false);
        passes(3);
        QCOMPARE(r.reads, 0); // nothing sent yet; the socket could be written all along
        QCOMPARE(r.writes, 0);
        p.send("x");
        passes(3);
        QCOMPARE(r.reads, 3); // unread input is reported again at every pass
        char c;
        QCOMPARE(::read(p.fd[0], &c, 1), ssize_t(1));
        passes(2);
        QCOMPARE(r.reads, 3);
        poll.watch(p.fd[0], &r, false, true);
        passes(1);
        QCOMPARE(r.writes, 1);
        p.send("y");
        poll.forget(p.fd[0], &r);
        passes(2);
        QCOMPARE(r.reads, 3);
        QCOMPARE(r.writes, 1);
    }

    // A peer that has gone is reported to a socket that wants to read or write (the owner
    // then finds the end), and not at all to one that wants nothing, which would otherwise be
    // told of the hang-up at every pass without end.
    void hangUp()
    {
        SocketPoll poll;
        Pair p;
        Recorder r;
        poll.watch(p.fd[0], &r, true, false);
        poll.watch(p.fd[0], &r, false, false);
        ::close(p.fd[1]);
        p.fd[1] = -1;
        passes(3);
        QCOMPARE(r.reads + r.writes, 0);
        poll.watch(p.fd[0], &r, true, false);
        passes(1);
        QCOMPARE(r.reads, 1);
    }

    // An owner that, while being told, forgets another socket (closing its connection, say):
    // the other is not told of what was ready in the same pass.
    void forgottenInTheSamePass()
    {
        SocketPoll poll;
        Pair a, b;
        Recorder ra, rb;
        poll.watch(a.fd[0], &ra, true, false);
        poll.watch(b.fd[0], &rb, true, false);
        a.send("x");
        b.send("x");
        char c;
        ra.onReady = [&] {
            QCOMPARE(::read(a.fd[0], &c, 1), ssize_t(1));
            poll.forget(b.fd[0], &rb);
        };
        rb.onReady = [&] {
            QCOMPARE(::read(b.fd[0], &c, 1), ssize_t(1));
            poll.forget(a.fd[0], &ra);
        };
        passes(2);
        QCOMPARE(ra.reads + rb.reads, 1);
    }
};

QTEST_GUILESS_MAIN(TestGameServerPoll)
#include "test_gameserver_poll.moc"
