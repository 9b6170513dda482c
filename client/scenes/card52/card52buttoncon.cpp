#include "scenes/card52/card52buttoncon.h"
#include "games/Card52Game.h"

#include "core/SaleCheck.h"
#include "core/Log.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"

#include <limits>

card52buttoncon::card52buttoncon(Scene *scene, TextLabel *gameidText)
    : StakeBoard(scene, Card52Game::definition())
{
    setGameidText(gameidText);
}

QDateTime card52buttoncon::UnixTimeStampToDateTime(long unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}

void card52buttoncon::Repeate()
{
    if (applyStakes(lastSoldStakes()))
        updateTicketPrice();
}

void card52buttoncon::ClearSavedData()
{
    StoredSettings::Batch batch;
    for (const BoardPosition &p : table().positions)
        StoredSettings::setInt(p.stakeKey, 0);
}

void card52buttoncon::storePoints(const Snapshot &s)
{
    StoredSettings::Batch batch;
    for (int i = 0; i < s.stakes.size(); ++i)
        StoredSettings::setInt(table().positions.at(i).stakeKey, s.stakes.at(i));
    StoredSettings::setInt(QStringLiteral("total"), int(s.total)); // a sendable total fits
}

bool card52buttoncon::Snapshot::sendable() const
{
    for (int v : stakes)
        if (v < 0)
            return false;
    return total >= 0 && total <= std::numeric_limits<int>::max();
}

card52buttoncon::Snapshot card52buttoncon::snapshot() const
{
    Snapshot s;
    s.stakes = stakes();
    for (int v : s.stakes)
        s.total += v;
    s.gameId = gameidText() ? gameidText()->text() : QString();
    return s;
}

QStringList card52buttoncon::requestStakes(const Snapshot &s) const
{
    QStringList out(s.stakes.size(), QStringLiteral("0"));
    for (int i = 0; i < s.stakes.size(); ++i) {
        const int n = table().positions.at(i).requestNumber;
        if (n >= 1 && n <= out.size())
            out[n - 1] = QString::number(s.stakes.at(i));
    }
    return out;
}

void card52buttoncon::BET()
{
    WinamountText()->setText(QStringLiteral("Win 0"));
    qCInfo(lcBoard).noquote() << "bet button clicked";
    if (!BuyBtn()->interactable()) {
        qCInfo(lcBoard) << "a purchase is already in flight";
        return;
    }
    const QString stored = StoredSettings::getString(QStringLiteral("balance"));
    bool whole = false;
    const qint64 balance = stored.trimmed().toLongLong(&whole);
    const Snapshot s = snapshot();
    if (s.total == 0) {
        setPriceText(QStringLiteral("Invalid"), true);
    } else if (!s.sendable()) {
        // The board never holds such stakes; a ticket with them is never sent.
        qCWarning(lcBoard) << "purchase refused: a negative stake or a total of" << s.total << "cannot be sent";
        setPriceText(QStringLiteral("Invalid"), true);
    } else if (!whole) {
        qCWarning(lcBoard).noquote() << "purchase refused: the stored balance" << stored << "is not a whole number";
        setPriceText(QStringLiteral("Low balance"), true);
    } else if (balance < s.total) {
        setPriceText(QStringLiteral("Low balance"), true);
    } else {
        printNotice()->setText(QString());
        BuyBtn()->setInteractable(false);
        qCInfo(lcBoard).noquote() << "Bet Button Disable";
        Buy(s);
    }
    // Whatever the outcome, the stored stakes are zeroed: a sale stores its own again, so a
    // repeat after anything but a sale finds none.
    ClearSavedData();
}

void card52buttoncon::Buy(const Snapshot &s)
{
    qCInfo(lcBoard).noquote() << "Corutine Started ";
    setDrawtime(s.gameId);
    const QString query = Protocol::buyTicket52(definition().script(), StoredSettings::getString(QStringLiteral("uname")), s.gameId, requestStakes(s));
    qCInfo(lcBoard).noquote() << StaticStrings::baseURL + query;
    storePoints(s);
    sendPurchase(query, [this, s](const ServerReply &reply) { onAnswer(reply, s); });
}

void card52buttoncon::onAnswer(const ServerReply &reply, const Snapshot &s)
{
    if (reply.transferFailed && reply.outcomeUnknown()) {
        qCWarning(lcBoard).noquote() << "purchase sent, outcome unknown:" << reply.errorText;
        SentTicket sent;
        sent.game = definition().code;
        sent.gameId = s.gameId;
        sent.stakes = requestStakes(s);
        sent.total = s.total;
        findOutSale(sent, [this, s](const QString &ticketId, const QJsonValue &balance) { saleMade(s, ticketId, balance); });
        return;
    }
    if (reply.transferFailed) {
        qCWarning(lcBoard).noquote() << "purchase not sent:" << reply.errorText;
        BuyBtn()->setInteractable(true);
        emit purchaseEnded();
        return;
    }
    if (!reply.success()) {
        qCWarning(lcBoard).noquote() << "failed" + (reply.rejected() ? QStringLiteral("(unreadable answer)") : reply.answer.message());
        betsuccesstext()->hide();
        // The board is cleared first, so that clearing does not put the price back over the
        // refusal: the agent must see that nothing was sold.
        Clear();
        setPriceText(QStringLiteral("Failed"), true);
        BuyBtn()->setInteractable(true);
        emit purchaseEnded();
        return;
    }

    saleMade(s, reply.answer.text(QStringLiteral("ticketid")), reply.answer.value(QStringLiteral("balance")));
}

void card52buttoncon::saleMade(const Snapshot &s, const QString &ticketId, const QJsonValue &saleBalance)
{
    SoldTicket sold;
    sold.ticketId = ticketId;
    sold.gameId = s.gameId;
    sold.game = definition().code;
    sold.agent = StoredSettings::getString(QStringLiteral("uname"));
    sold.stakes = s.stakes;
    sold.total = s.total;
    {
        StoredSettings::Batch batch; // balance, stakes and sold ticket in one write
        betsuccesstext()->show();
        storeSaleBalance(saleBalance);
        // The ticket sold is what a repeat brings back and a duplicate prints, stored at
        // once: a screen left within the second would otherwise keep the zeros of BET.
        storePoints(s);
        sold.store();
    }
    SaleCheck::remember(definition().code, s.gameId, sold.ticketId);
    TicketIDText()->setText(QStringLiteral("Ticket ID:") + sold.ticketId);

    m_saleSteps = 2;
    const QString balance = Answer::jsonTextOf(saleBalance);
    after(1.0, [this, balance] {
        betsuccesstext()->hide();
        betsuccess()->play();
        balanceText()->setText(balance);
        // Whatever was staked meanwhile goes; the ticket sold is printed from its snapshot.
        Clear();
        saleStepDone();
    });
    // The document is queued right away, so that it prints even if the screen is left.
    if (!printSale(sold, [this] { saleStepDone(); }))
        saleStepDone();
}

void card52buttoncon::saleStepDone()
{
    if (--m_saleSteps > 0)
        return;
    BuyBtn()->setInteractable(true);
    emit purchaseEnded();
}
