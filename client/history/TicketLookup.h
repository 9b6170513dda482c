#pragma once
// What the history's find field takes as a ticket id, and which listed ticket it names. A
// barcode scanner types the printed Code 128 text and Enter; it may send the letters in
// another case or blanks around the id, but adds or drops nothing else, and a typed id is
// read the same way.
#include <QString>
#include <QStringList>

namespace TicketLookup {

// Longer input is no ticket id: ids printed as barcodes on the ticket's page are far
// shorter. The field itself stops one character beyond, so that a longer scan is refused
// whole instead of being cut to something that might be an id.
constexpr int kMaxLength = 64;

enum class Read { Empty, Id, TooLong, BadCharacter };

struct Query
{
    Read read = Read::Empty;
    QString id; // the id looked for, when read is Id
};

// Surrounding blanks and line ends go; what is left must be printable ASCII (what a
// Code 128 barcode of an id carries) and at most kMaxLength characters.
Query read(const QString &typed);

enum class Match { Found, NotFound, Ambiguous };

struct Found
{
    Match match = Match::NotFound;
    int index = -1; // into ids, when found
};

// The listed id equal to the one looked for; failing that, the only one equal but for the
// case of its letters. Several of those name no ticket for sure.
Found match(const QStringList &ids, const QString &id);

} // namespace TicketLookup
