// Plain TCP connects at a steady rate from many loopback source addresses (127.2.x.y), each
// closed as soon as it is set up (or given up a second after it was begun): the flood of a
// client that never starts TLS. With --hold the connections stay open until the end.
// usage: bench_connect_flood PORT PER_SECOND SOURCES SECONDS [--hold]
// prints: flood BEGUN SET_UP
#include "ConnectFlood.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc < 5) {
        fprintf(stderr, "usage: %s PORT PER_SECOND SOURCES SECONDS [--hold]\n", argv[0]);
        return 2;
    }
    ConnectFlood::Options o;
    o.port = uint16_t(std::atoi(argv[1]));
    o.perSecond = std::atof(argv[2]);
    o.sources = std::atoi(argv[3]);
    o.network = 2; // apart from the fleet's terminals, which call from 127.1.x.y
    o.hold = argc > 5 && std::strcmp(argv[5], "--hold") == 0;
    const double seconds = std::atof(argv[4]);
    ConnectFlood flood(o);
    // A benchmark's own length: the flood runs for the time it was asked to.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    flood.stop();
    printf("flood %ld %ld\n", flood.begun(), flood.setUp());
    return 0;
}
