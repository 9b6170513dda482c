#pragma once
// Plain TCP connects to a loopback port at a steady rate, on a thread of its own, from a few
// hundred loopback source addresses (127.N.x.y): the flood of a client that never starts TLS.
// Each connection is closed as soon as it is set up, or given up a second after it was begun;
// with hold, the ones set up stay open until stop(). Plain C++, so the connect-flood benchmark
// links it as well as the tests.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class ConnectFlood
{
public:
    struct Options
    {
        uint16_t port = 0;
        double perSecond = 1000;
        int sources = 250;
        unsigned network = 1; // the second byte of the source addresses: 127.<network>.x.y
        bool hold = false;
    };
    explicit ConnectFlood(const Options &options);
    ~ConnectFlood();
    ConnectFlood(const ConnectFlood &) = delete;
    ConnectFlood &operator=(const ConnectFlood &) = delete;

    // Ends the flood and closes every connection it still has.
    void stop();
    long begun() const { return m_begun; }
    long setUp() const { return m_setUp; } // set up by the server's system

private:
    void run();

    const Options m_options;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_begun{0};
    std::atomic<long> m_setUp{0};
    std::vector<int> m_held;
    std::thread m_thread;
};
