#pragma once
// The sockets of one of the front's threads, watched with one epoll set: the thread's event
// loop watches the set's own descriptor and nothing else, so a wake-up costs the sockets that
// are ready, not every socket the thread holds. (Qt's own notifiers give the whole list of a
// thread's sockets to poll() at every wake-up: with thousands of kept-alive connections per
// thread, going through that list was most of what a thread did at a draw moment.)
//
// Interest is level-triggered, as a QSocketNotifier's is: a socket is reported for as long
// as it is ready for what its owner wants, and not at all when it wants nothing.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <vector>

class SocketPoll : public QObject
{
public:
    // What a watched socket's owner is told.
    class Client
    {
    public:
        virtual void socketReady(bool readable, bool writable) = 0;

    protected:
        ~Client() = default;
    };

    // On the thread whose event loop is to watch the set.
    explicit SocketPoll(QObject *parent = nullptr);
    ~SocketPoll() override;

    bool isValid() const { return m_ep >= 0; }

    // What client wants of fd now, replacing what it wanted before; neither takes the
    // socket out of the set (a socket must leave it before it is closed).
    void watch(int fd, Client *client, bool read, bool write);
    void forget(int fd, Client *client) { watch(fd, client, false, false); }

private:
    struct Entry
    {
        Client *client = nullptr;
        std::uint32_t events = 0; // 0: not in the set
    };
    void dispatch();

    int m_ep = -1;
    QSocketNotifier m_notifier;
    std::vector<Entry> m_entries; // by descriptor
    std::vector<Client *> m_gone; // forgotten while their events are being handed out
    bool m_dispatching = false;
};
