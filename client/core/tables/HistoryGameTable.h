#pragma once
// What sets one game's history window apart from another's: its card names, the layout of a ticket row, its extra log lines and the title
// of its report document. The history mechanism (HistoryController) reads only this; each
// game's definition fills one (core/tables/GameDefinition.h).
#include "core/ListContainer.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One label of a ticket row filled from one key of the ticket: prefix + the key's text.
struct TicketCell
{
    int position;
    QString prefix;
    QString key;
};

struct TicketRowLayout
{
    int childCount = 0;
    int cancelButton = -1;
    int timeLabel = -1;
    int resultLabel = -1;
    QString resultPrefix;            // "Result: " on the 52-card row
    bool multiplierInResult = false; // "KH 2X" in the result label
    int multiplierLabel = -1;        // "2 X" / "N" in a label of its own (16-card)
    int idLabel = -1;
    int totalLabel = -1;
    int wonLabel = -1;
    int gameIdLabel = -1;            // the draw id as the server sent it (12-card, Number)
    QVector<int> stakeLabels;        // in the order of the bet board
    QStringList stakeCaptions;       // what each stake label is for, same order ("" when the label says it)
    QVector<TicketCell> cells;       // every label filled from one key

    QVector<ListRow::Kind> kinds() const;
    // Label `position` shows prefix + the ticket's `key`.
    void addCell(int position, const QString &prefix, const QString &key);
    // The stakes "no1".."noN" on consecutive labels from `first`, one per caption.
    void addStakes(int first, const QStringList &captions);
};

struct HistoryGameTable
{
    QStringList cardNames;     // card code 1 is cardNames[0]
    TicketRowLayout ticketRow;
    QString resultsLog;        // logged when the results request is sent ("" for none)
    QString reportLog;         // logged before the date-range report request
    QString documentTitle;     // second line of the report document

    QString cardName(qint64 code) const;
};

// Result rows: 0 the draw time, 1 the card name, 2 the multiplier.
namespace ResultRow {
constexpr int Time = 0;
constexpr int Card = 1;
constexpr int Multiplier = 2;
QVector<ListRow::Kind> kinds();
}
