#pragma once
// The bet-board mechanism every game's board shares: stakes on the positions of a
// BoardTable, chip selection, adds and removals, groups, random picks, double, clear,
// repeat, the purchase with its ticket document and print, and the duplicate of the last
// ticket sold. The purchase is one for every board: its request and the steps around the
// answer follow the table (BoardTable::purchase). A game's board is this mechanism with its
// game's definition and the named members generated from its lists (board/BoardMembers.h).
//
// Stakes stay between 0 and the largest 32-bit integer, and so does the price: an
// operation that would leave that range changes nothing. A spare position (priced false)
// takes no part in that check; it stops at the ends of the range instead.
#include "board/BoardKeys.h"
#include "core/Controller.h"
#include "core/SaleCheck.h"
#include "core/Fields.h"
#include "core/tables/GameDefinition.h"
#include "print/PrintJob.h"
#include "print/PrinterState.h"

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// One bet position as the layout shows it: its stake, the label with the stake, the chip marker.
class BetPosition : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of a board")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(int point READ point NOTIFY pointChanged)
    Q_PROPERTY(TextLabel *text READ text CONSTANT)
    Q_PROPERTY(Panel *chip READ chip CONSTANT)
public:
    BetPosition(const BoardPosition &p, QObject *parent);
    QString name() const { return m_name; }
    QString code() const { return m_code; }
    int point() const { return m_point; }
    void setPoint(int p); // the label follows
    TextLabel *text() const { return m_text; }
    Panel *chip() const { return m_chip; }
signals:
    void pointChanged();
private:
    QString m_name, m_code;
    int m_point = 0;
    TextLabel *m_text;
    Panel *m_chip;
};

// The last ticket sold on a game, kept in the stored settings when a sale succeeds, one per
// game beside the stake keys every board writes (which the boards of several games share):
// what Repeate brings back and RePrint prints on that game's board, for the agent who sold
// it and no other.
struct SoldTicket
{
    QString ticketId;
    QString gameId;
    QString game;        // the code of its game ("12card"), as in the stored keys ("sold_12card_...")
    QString agent;       // the stored "uname" of the agent who sold it
    QVector<int> stakes; // the game's priced positions in canonical order
    qint64 total = 0;

    bool valid() const { return !ticketId.isEmpty(); }
    void store() const;
    // The last ticket sold on the game, if that agent sold it; none (not valid) when another
    // agent sold the last one, or when what is stored does not read back whole.
    static SoldTicket load(const GameDefinition &game, const QString &agent);
};

class StakeBoard : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
    Q_PROPERTY(int chipvalue READ chipvalue NOTIFY chipvalueChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool PrinterOn READ printerOn WRITE Toggelprint NOTIFY printerOnChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString drawtime READ drawtime NOTIFY drawtimeChanged)
    Q_PROPERTY(QString ticket_id_new READ ticketIdNew NOTIFY drawtimeChanged)
    Q_PROPERTY(Panel *chip5 READ chip5 CONSTANT)
    Q_PROPERTY(Panel *chip10 READ chip10 CONSTANT)
    Q_PROPERTY(Panel *chip50 READ chip50 CONSTANT)
    Q_PROPERTY(Panel *chip100 READ chip100 CONSTANT)
    Q_PROPERTY(Panel *chip500 READ chip500 CONSTANT)
    Q_PROPERTY(TextLabel *ticketpriceText READ ticketpriceText CONSTANT)
    Q_PROPERTY(TextLabel *WinamountText READ WinamountText CONSTANT)
    Q_PROPERTY(TextLabel *balanceText READ balanceText CONSTANT)
    Q_PROPERTY(TextLabel *TicketIDText READ TicketIDText CONSTANT)
    Q_PROPERTY(TextLabel *printNotice READ printNotice CONSTANT)
    Q_PROPERTY(TextLabel *saleNotice READ saleNotice CONSTANT)
    Q_PROPERTY(TextLabel *gameidText READ gameidText WRITE setGameidText NOTIFY gameidTextChanged)
    Q_PROPERTY(Button *BuyBtn READ BuyBtn CONSTANT)
    Q_PROPERTY(Button *RePrintBtn READ RePrintBtn CONSTANT)
    Q_PROPERTY(Sound *betsuccess READ betsuccess CONSTANT)
    Q_PROPERTY(Panel *betsuccesstext READ betsuccesstext CONSTANT)
    Q_PROPERTY(QQmlListProperty<BetPosition> positions READ positionList CONSTANT)
    Q_PROPERTY(PrinterState *printerState READ printerState CONSTANT)
    // The chip values in their order on the board (the chip keys F1, F2, ... follow it).
    Q_PROPERTY(QList<int> chipValues READ chipValues CONSTANT)
    Q_PROPERTY(BoardKeys *keys READ keys CONSTANT)
public:
    StakeBoard(Scene *scene, const GameDefinition &definition);

    const GameDefinition &definition() const { return m_def; }
    const BoardTable &table() const { return m_table; }
    Q_INVOKABLE BetPosition *position(const QString &name) const;
    BetPosition *positionAt(int i) const { return m_positions.at(i); }
    QQmlListProperty<BetPosition> positionList() const { return readOnlyList(this, m_positions); }
    QVector<int> stakes() const; // priced positions, canonical order

    int chipvalue() const { return m_chipvalue; }
    int total() const { return m_total; }
    int count() const { return m_count; }
    bool printerOn() const { return m_printerOn; }
    QString path() const { return m_path; }
    void setPath(const QString &p);
    QString drawtime() const { return m_drawtime; }
    QString ticketIdNew() const { return m_ticketIdNew; }

    Panel *chip5() const { return m_chips[0]; }
    Panel *chip10() const { return m_chips[1]; }
    Panel *chip50() const { return m_chips[2]; }
    Panel *chip100() const { return m_chips[3]; }
    Panel *chip500() const { return m_chips[4]; }
    // The marker of the chip of that value (chip5 ... chip500), or nullptr for another value.
    Q_INVOKABLE Panel *chipMarker(int value) const;
    TextLabel *ticketpriceText() const { return m_ticketpriceText; }
    TextLabel *WinamountText() const { return m_winamountText; }
    TextLabel *balanceText() const { return m_balanceText; }
    TextLabel *TicketIDText() const { return m_ticketIdText; }
    // Tells the agent that a sold ticket did not reach the printer; empty otherwise.
    TextLabel *printNotice() const { return m_printNotice; }
    // What the server says of a purchase whose answer was lost (findOutSale); empty otherwise.
    TextLabel *saleNotice() const { return m_saleNotice; }
    TextLabel *gameidText() const { return m_gameidText; }
    void setGameidText(TextLabel *label);
    Button *BuyBtn() const { return m_buyBtn; }
    // Unusable while one of this board's documents waits in the print queue or prints, so
    // a press while the printer is busy does not pile up duplicates.
    Button *RePrintBtn() const { return m_rePrintBtn; }
    Sound *betsuccess() const { return m_betsuccess; }
    Panel *betsuccesstext() const { return m_betsuccesstext; }
    // Whether the print destination accepts jobs, checked while printing is on.
    PrinterState *printerState() const { return m_printerState; }
    QList<int> chipValues() const;
    // The board's keyboard, and the screen's around it.
    BoardKeys *keys() const { return m_keys; }

    void start() override;
    void frame(double dt) override;
    bool keyPress(const QKeyEvent &event) override;

    // Operations bound by the layout.
    Q_INVOKABLE void add(const QString &name);
    Q_INVOKABLE void remove(const QString &name); // acts only on a right-button press of this frame
    Q_INVOKABLE void addGroup(const QString &group);
    // A row removal: acts only on a right-button press of this frame while the row's first
    // position holds a stake; then a chip comes off every position of the row.
    Q_INVOKABLE void removeRow(const QString &row);
    Q_INVOKABLE void setchipvalue(int p_chipvalue);
    Q_INVOKABLE void RandomCard(int a);
    Q_INVOKABLE void Dubble();
    // Every stake 0 (the clear button, the draw moment, the second after a sale).
    Q_INVOKABLE void Clear();
    // The stakes of the last ticket this agent sold on this game, or none, with their sum
    // as the price (shown without the currency sign).
    Q_INVOKABLE virtual void Repeate();
    // Prints the duplicate of the last ticket this agent sold on this game; printNotice says
    // why when nothing is printed.
    Q_INVOKABLE void RePrint();
    // The buy button: checks the price and the balance, then starts the purchase.
    Q_INVOKABLE void BuyTicket();
    Q_INVOKABLE void Toggelprint(bool a);
    Q_INVOKABLE void updateTicketPrice();
    Q_INVOKABLE void StorePoints();

    // The bet lines of a document for these stakes (canonical order), advancing count.
    QString betLines(const BoardTable &table, const QVector<int> &stakes, bool comma);

    // The ticket as the request is built: every priced stake in canonical order and their
    // sum, counted in 64 bits. The sale's stored stakes, bet lines and document use it,
    // whatever the board holds by the time the answer comes.
    struct Snapshot
    {
        QVector<int> stakes;
        qint64 total = 0;
        QString gameId;
        bool sendable() const; // no negative stake, and a total that fits a 32-bit integer
    };
    Snapshot snapshot() const;

signals:
    void stakesChanged(); // any position's stake
    void chipvalueChanged();
    void totalChanged();
    void countChanged();
    void printerOnChanged();
    void pathChanged();
    void drawtimeChanged();
    void gameidTextChanged();
    // A purchase routine has ended (sold, refused or failed); for the benchmark and tests.
    void purchaseEnded();
    // A sale changed the stored balance: the scene's draw screen shows it (GameScene wires it).
    void storedBalanceChanged();

protected:
    // Runs at the end of every press of BUY that found no purchase in flight, whether a
    // ticket was sent or not.
    virtual void buyPressed() {}
    // The stakes of the last ticket sent, from the stored stake keys (0 where absent), and
    // their sum as the price; showPrice writes it into the price label. False, changing
    // nothing, when a stored stake is out of range.
    bool bringBackStored(bool showPrice);
    // The last ticket the logged-in agent sold on this board's game (SoldTicket::load).
    SoldTicket lastSold() const;
    // Every position's stake (canonical order, spares 0) on the last ticket the logged-in
    // agent sold on this game; all 0 when there is none.
    QVector<qint64> lastSoldStakes() const;

    // The draw screen of the scene shows the stored balance in its top bar (storedBalanceChanged).
    void showStoredBalance();
    // A position by name, for the generated members.
    BetPosition *named(const char *name) const { return position(QLatin1String(name)); }

    // Sets every stake (canonical order) in one step, or refuses the whole change (false)
    // when a stake or the price would leave 0 .. the largest 32-bit integer.
    bool applyStakes(const QVector<qint64> &next);
    qint64 pricedSum() const; // the sum of the stakes the board holds
    // Writes the stake keys of the priced positions (canonical order) and "total".
    void storeStakes(const QVector<int> &stakes, int total);
    // The price label shows a figure, or a refusal in the refusal colour.
    void setPriceText(const QString &text, bool refused = false);

private:
    void takeChip(BetPosition *p);
    void setTotal(int t);
    void setDrawtime(const QString &gameId);

    // The purchase: the request sent once, noting when it left (a lost answer is settled by
    // the settle time counted from then), then its answer.
    void Buy(const Snapshot &s);
    void onAnswer(const ServerReply &reply, const Snapshot &s);
    // The steps after a sale the server made, answered or found out from its ticket list:
    // the ticket id, and the "balance" the server gave (undefined when it gave none).
    void saleMade(const Snapshot &s, const QString &ticketId, const QJsonValue &balance);
    // Where the second after a sale runs while its ticket prints: one of the two is over;
    // the purchase ends with the second.
    void saleStepDone();
    // BUY is usable again and purchaseEnded is emitted.
    void endPurchase();
    // A sale's "balance" becomes the stored balance when it is a number, and the draw
    // screen's top bar shows the stored balance.
    void storeSaleBalance(const QJsonValue &balance);
    // Queues the ticket document of a sale, where printing is available and on; done runs
    // once its print action has ended (or the document could not be written), only while
    // this screen is open. False, and done is not called, when nothing is printed.
    bool printSale(const SoldTicket &sold, std::function<void()> done);

    // For a purchase whose outcome is unknown (ServerReply::outcomeUnknown()), kept in the
    // stored settings until it settles: BUY stays unusable while the server's ticket list is
    // asked on the settle schedule (SaleCheck::Settling), saleNotice saying in amber that it
    // is still checking. A list that holds the ticket settles it as sold at any time: with
    // the balance asked, the sale steps run as after a normal answer (saleMade). Only a list
    // read after the settle time that still lacks it says that it was not sold; a list that
    // cannot be read then (or one that holds several such tickets) says that the outcome is
    // unknown and to look in the history. Then the stored check goes, BUY is usable again
    // and purchaseEnded is emitted.
    void findOutSale(const UnsettledSale &sale, SaleCheck::Settling settling);
    // At the screen's opening: goes on with this agent's unsettled sale on this game, kept
    // when an earlier screen (in this run or an earlier one) lost its answer.
    void resumeSaleCheck();
    void setSaleNotice(const QString &text, const QColor &color);
    void askSale(const UnsettledSale &sale, const SentTicket &sent, SaleCheck::Settling settling);

    // Hands a ticket document to the terminal's print queue; done when its print action
    // has ended (or it could not be written), only while this screen is open.
    void queuePrint(PrintJob job, std::function<void(const PrintResult &)> done);

    const GameDefinition &m_def;
    const BoardTable &m_table;
    QVector<BetPosition *> m_positions;
    int m_chipvalue = 5;
    int m_total = 0;
    int m_count = 0;
    bool m_printerOn = true;
    QString m_path;
    QString m_drawtime;
    QString m_ticketIdNew;
    Panel *m_chips[5];
    TextLabel *m_ticketpriceText;
    TextLabel *m_winamountText;
    TextLabel *m_balanceText;
    TextLabel *m_ticketIdText;
    TextLabel *m_printNotice;
    TextLabel *m_saleNotice;
    QPointer<TextLabel> m_gameidText;
    Button *m_buyBtn;
    Button *m_rePrintBtn;
    Sound *m_betsuccess;
    Panel *m_betsuccesstext;
    PrinterState *m_printerState;
    BoardKeys *m_keys;
    int m_printJobs = 0; // this board's jobs waiting or printing
    double m_sentAt = 0;   // frame-clock time the last purchase request left
    qint64 m_sentAtMs = 0; // and the time of day then (SaleCheck::wallClockMs)
    int m_saleSteps = 0; // of a sale whose second runs while its ticket prints, those not over
};
