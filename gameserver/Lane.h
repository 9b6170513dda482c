#pragma once
// One answering lane of a serving process: a thread with its own Store (its own database
// session and commit groups), its own Api with its caches and login guard, its own password
// pool and its own draw schedule, exactly as if it were one more process on the same
// database. The rules that hold between processes (a draw decided once, the kept draws read
// afresh when another decided ahead, a write stopped by another session's lock run again)
// then hold between lanes as they are. The front hands each request to the lane of its
// client's address, so one client's requests, and every count kept per address, stay on one
// lane.
//
// Everything a lane holds is made, used and closed on its thread.
#include "api/ServerConfig.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Api;
class QThread;
class Store;

class Lane
{
public:
    struct Setup
    {
        QString database;     // an SQLite path or a postgresql:// URL
        ServerConfig config;  // each lane keeps its own copy
        int hashThreads = 0;  // the password pool's threads (HashPool's 0: the machine's default)
        bool testClock = false;
    };

    explicit Lane(int index);
    ~Lane(); // stop(), then the thread goes

    // Opens the database on the lane's thread and makes the rest there, waiting for it; false
    // with *error when the database cannot be opened or prepared.
    bool start(const Setup &setup, QString *error);
    // Closes everything on the lane's thread and ends it; requests handed to it afterwards are
    // dropped unanswered.
    void stop();

    // The object that lives on the lane's thread: what is posted to it runs there.
    QObject *home() const { return m_home.get(); }
    // Runs fn(api, store) on the lane's thread, unless the lane has stopped by then.
    void post(std::function<void(Api &, Store &)> fn);
    int index() const { return m_index; }

private:
    struct State;
    const int m_index;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_home;
    State *m_state = nullptr; // touched on the lane's thread only, once started
};
