#pragma once
// The four games as the server sees them: their codes and scripts, how many cards a draw
// picks from, how many stakes a ticket carries, how many results the strip shows, and
// which agent switch (if any) turns the game off. Everything else reads this one table; a
// new game is a row here, plus, when it can be switched off, a schema migration (Store.cpp)
// that adds its column to agents (switchColumn(): INTEGER NOT NULL DEFAULT 0).
#include <QList>
#include <QString>
#include <QStringList>

struct GameRules
{
    QString code;          // "12card", "16card", "52card", "number"
    QString script;        // code + "api.php"
    int cards;             // card codes 1..cards
    int stakes;            // "no1".."noN" on a ticket
    int resultCount;       // "r1".."rN" of getresult
    int defaultPayout;     // win = stake on the drawn code x payout x multiplier
    QString switchKey;     // key in checkgame and set-games; empty: cannot be switched off
    bool decimalTimeleft;  // the 16-card screen counts to the draw itself, in fractions

    // The agents column that holds the switch: "sw_" + switchKey; empty without a switch.
    QString switchColumn() const { return switchKey.isEmpty() ? QString() : QStringLiteral("sw_") + switchKey; }

    static const QList<GameRules> &all();
    // Every game's switch key, in the table's order: what checkgame sends and set-games takes.
    static const QStringList &switchKeys();
    static const GameRules *byCode(const QString &code);
    static const GameRules *byScript(const QString &script);
};
