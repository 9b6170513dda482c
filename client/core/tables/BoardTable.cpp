/*
 * Resolves position names to indexes in canonical order and lays the priced stakes out by request
 * number for a purchase.
 */
#include "core/tables/BoardTable.h"

#include <QStringList>
#include <algorithm>

int BoardTable::indexOf(const QString &name) const
{
    for (int i = 0; i < positions.size(); ++i)
        if (positions.at(i).name == name)
            return i;
    return -1;
}

QVector<int> BoardTable::indexesOf(const QStringList &names) const
{
    QVector<int> out;
    for (const QString &n : names) {
        // Lists cut from "sk, dk" keep the blank after the comma, so names are trimmed before the
        // lookup.
        const int i = indexOf(n.trimmed());
        Q_ASSERT(i >= 0);
        out.append(i);
    }
    return out;
}

QStringList BoardTable::requestStakes(const QVector<int> &stakes) const
{
    QStringList out(positions.size(), QStringLiteral("0"));
    int k = 0;
    for (const BoardPosition &p : positions) {
        if (!p.priced)
            continue;
        if (k < stakes.size() && p.requestNumber >= 1 && p.requestNumber <= out.size())
            out[p.requestNumber - 1] = QString::number(stakes.at(k));
        // Counts a priced position even when its request number is out of range, so later stakes
        // stay aligned. Numbers 2, 1 with stakes 10, 20 give "20", "10".
        ++k;
    }
    return out;
}

int BoardTable::namedStakes() const
{
    int named = 0;
    for (const BoardPosition &p : positions)
        if (p.priced)
            named = std::max(named, p.requestNumber);
    return std::min(named, int(positions.size()));
}

QVector<int> BoardTable::all() const
{
    QVector<int> out;
    for (int i = 0; i < positions.size(); ++i)
        out.append(i);
    return out;
}
