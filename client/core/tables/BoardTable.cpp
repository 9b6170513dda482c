#include "core/tables/BoardTable.h"

#include <QStringList>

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
        const int i = indexOf(n.trimmed());
        Q_ASSERT(i >= 0);
        out.append(i);
    }
    return out;
}

QVector<int> BoardTable::all() const
{
    QVector<int> out;
    for (int i = 0; i < positions.size(); ++i)
        out.append(i);
    return out;
}
