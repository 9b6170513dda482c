#include "print/TicketDocument.h"

// Placeholder until the document writer lands.
TicketGameValues TicketGameValues::forGame(Game g)
{
    switch (g) {
    case Game::Card12: return {QStringLiteral("Game : Vodev 12"), 7};
    case Game::Card16: return {QStringLiteral("Game : 16 CARD"), 8};
    case Game::Number: return {QStringLiteral("Game : Number Game"), 7};
    case Game::Card52: return {QStringLiteral("Game : 52CARD"), 8};
    }
    return {};
}

bool TicketDocument::write(const QString &, const TicketInputs &, const TicketGameValues &, QString *error)
{
    *error = QStringLiteral("the ticket document writer is not built yet");
    return false;
}
