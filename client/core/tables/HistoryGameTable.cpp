/*
 * Builds the row layouts of the history lists and turns card codes into names.
 */
#include "core/tables/HistoryGameTable.h"

QVector<ListRow::Kind> TicketRowLayout::kinds() const
{
    QVector<ListRow::Kind> k(childCount, ListRow::Kind::Text);
    if (cancelButton >= 0 && cancelButton < childCount)
        k[cancelButton] = ListRow::Kind::Button;
    return k;
}

void TicketRowLayout::addCell(int position, const QString &prefix, const QString &key)
{
    cells.append({position, prefix, key});
}

void TicketRowLayout::addStakes(int first, const QStringList &captions)
{
    // Stakes count from 1 while labels count from first: with first 4, "no1" fills label 4 and
    // "no2" label 5.
    for (int i = 0; i < captions.size(); ++i) {
        stakeLabels.append(first + i);
        stakeCaptions.append(captions.at(i));
        addCell(first + i, QString(), QStringLiteral("no%1").arg(i + 1));
    }
}

QVector<ListRow::Kind> ResultRow::kinds()
{
    return {ListRow::Kind::Text, ListRow::Kind::Text, ListRow::Kind::Text};
}

QString HistoryGameTable::cardName(qint64 code) const
{
    // The range is checked in 64 bits, so a huge code cannot wrap into a valid index when narrowed
    // to int.
    if (code < 1 || code > cardNames.size())
        return QString();
    return cardNames.at(int(code - 1));
}
