/*
 * Reduces typed text to a checked id, then finds its index in one pass over the list, where an
 * exact hit outranks earlier case-only ones.
 */
#include "history/TicketLookup.h"

#include <QSet>

TicketLookup::Query TicketLookup::read(const QString &typed)
{
    const QString id = typed.trimmed();
    if (id.isEmpty())
        return {};
    if (id.size() > kMaxLength)
        return {Read::TooLong, {}};
    for (const QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return {Read::BadCharacter, {}};
    }
    return {Read::Id, id};
}

TicketLookup::Found TicketLookup::match(const QStringList &ids, const QString &id)
{
    // A blank listed entry trims to empty and would otherwise match.
    if (id.isEmpty())
        return {};
    int folded = -1;
    QSet<QString> spellings;
    for (int i = 0; i < ids.size(); ++i) {
        const QString listed = ids.at(i).trimmed();
        if (listed == id)
            return {Match::Found, i};
        if (listed.compare(id, Qt::CaseInsensitive) == 0) {
            spellings.insert(listed);
            if (folded < 0)
                folded = i;
        }
    }
    if (spellings.isEmpty())
        return {};
    // Spellings count, not rows: for "AB1", rows "ab1", "ab1" give index 0, but "ab1", "Ab1" are
    // ambiguous.
    return spellings.size() == 1 ? Found{Match::Found, folded} : Found{Match::Ambiguous, -1};
}
