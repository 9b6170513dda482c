#include "GameRules.h"

const QList<GameRules> &GameRules::all()
{
    // The Number game draws a digit: code K is the digit K-1. Its tickets carry twelve
    // stakes of which the last two are always 0.
    static const QList<GameRules> games = {
        {QStringLiteral("12card"), QStringLiteral("12cardapi.php"), 12, 12, 8, 11, QStringLiteral("12card"), false},
        {QStringLiteral("16card"), QStringLiteral("16cardapi.php"), 16, 16, 8, 14, QStringLiteral("16card"), true},
        {QStringLiteral("52card"), QStringLiteral("52cardapi.php"), 52, 52, 16, 50, QString(), false},
        {QStringLiteral("number"), QStringLiteral("numberapi.php"), 10, 12, 8, 9, QStringLiteral("number_game"), false},
    };
    return games;
}

const QStringList &GameRules::switchKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const GameRules &g : all())
            if (!g.switchKey.isEmpty())
                out.append(g.switchKey);
        return out;
    }();
    return keys;
}

const GameRules *GameRules::byCode(const QString &code)
{
    for (const GameRules &g : all())
        if (g.code == code)
            return &g;
    return nullptr;
}

const GameRules *GameRules::byScript(const QString &script)
{
    for (const GameRules &g : all())
        if (g.script == script)
            return &g;
    return nullptr;
}
