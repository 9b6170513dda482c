#pragma once
// The four games as the server sees them: their codes and scripts, how many cards a draw
// picks from, how many stakes a ticket carries, how many results the strip shows, and
// which agent switch (if any) turns the game off.
#include <QList>
#include <QString>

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

    static const QList<GameRules> &all();
    static const GameRules *byCode(const QString &code);
    static const GameRules *byScript(const QString &script);
};
