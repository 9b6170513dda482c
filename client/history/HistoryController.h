#pragma once
// A game's history window: the agent's tickets with their cancellation, the past draw
// results and the sales report with its printed document. One mechanism for every game;
// each game's controller hands it its game's definition, whose history table
// (HistoryGameTable) sets the window apart.
#include "core/Controller.h"
#include "core/Fields.h"
#include "core/ListContainer.h"
#include "core/SaleCheck.h"
#include "history/DateRange.h"
#include "core/tables/GameDefinition.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <QtQml/qqmlregistration.h>

class HistoryController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
    Q_PROPERTY(Panel *HistoryWindow READ historyWindow WRITE setHistoryWindow NOTIFY historyWindowChanged)
    Q_PROPERTY(Panel *TicketView READ ticketView CONSTANT)
    Q_PROPERTY(Panel *ResultView READ resultView CONSTANT)
    Q_PROPERTY(Panel *ReportView READ reportView CONSTANT)
    Q_PROPERTY(TextLabel *name READ name CONSTANT)
    Q_PROPERTY(TextLabel *sales READ sales CONSTANT)
    Q_PROPERTY(TextLabel *win READ win CONSTANT)
    Q_PROPERTY(TextLabel *claim READ claim CONSTANT)
    Q_PROPERTY(TextLabel *end READ endLabel CONSTANT)
    Q_PROPERTY(TextLabel *comm READ comm CONSTANT)
    Q_PROPERTY(TextLabel *ntp READ ntp CONSTANT)
    Q_PROPERTY(TextLabel *cancelNotice READ cancelNotice CONSTANT)
    Q_PROPERTY(TextLabel *gameidText READ gameidText WRITE setGameidText NOTIFY gameidTextChanged)
    Q_PROPERTY(DateRange *dateRange READ dateRange CONSTANT)
    Q_PROPERTY(ListContainer *resultlistitemHolder READ resultlistitemHolder CONSTANT)
    Q_PROPERTY(ListContainer *ticketlistitemHolder READ ticketlistitemHolder CONSTANT)
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)
    Q_PROPERTY(QString formdate READ formdate NOTIFY rangeChanged)
    Q_PROPERTY(QString todate READ todate NOTIFY rangeChanged)
    // From a report press until its print has ended (waiting in the print queue included).
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)
    // Where the ticket row's labels and button sit, for the layout's row delegate.
    Q_PROPERTY(QVariantMap ticketLayout READ ticketLayout CONSTANT)
    Q_PROPERTY(QString gameCode READ gameCode CONSTANT)
    // A ticket looked up by its id (the find field): while a find is shown the tickets view
    // shows its outcome instead of the whole list. foundTicket is the ticket's row of the
    // list, null until it is found; foundCancellable says whether its draw is still the one
    // open, so that cancelling it is still offered.
    Q_PROPERTY(bool finding READ finding NOTIFY findChanged)
    Q_PROPERTY(ListRow *foundTicket READ foundTicket NOTIFY findChanged)
    Q_PROPERTY(bool foundCancellable READ foundCancellable NOTIFY findChanged)
    Q_PROPERTY(TextLabel *findNotice READ findNotice CONSTANT)
    Q_PROPERTY(int findMaxLength READ findMaxLength CONSTANT)
    // The question a cancel button asks before anything is sent.
    Q_PROPERTY(Panel *cancelConfirm READ cancelConfirm CONSTANT)
    Q_PROPERTY(TextLabel *cancelQuestion READ cancelQuestion CONSTANT)

public:
    HistoryController(Scene *scene, const GameDefinition &game);

    const GameDefinition &definition() const { return m_def; }
    const HistoryGameTable &table() const { return m_table; }
    QString gameCode() const { return m_def.code; }

    void start() override;

    // Fields.
    Panel *historyWindow() const { return m_historyWindow; }
    void setHistoryWindow(Panel *p);
    Panel *ticketView() const { return m_ticketView; }
    Panel *resultView() const { return m_resultView; }
    Panel *reportView() const { return m_reportView; }
    TextLabel *name() const { return m_name; }
    TextLabel *sales() const { return m_sales; }
    TextLabel *win() const { return m_win; }
    TextLabel *claim() const { return m_claim; }
    TextLabel *endLabel() const { return m_end; }
    TextLabel *comm() const { return m_comm; }
    TextLabel *ntp() const { return m_ntp; }
    // What the server's ticket list says of a cancellation whose answer was lost; empty otherwise.
    TextLabel *cancelNotice() const { return m_cancelNotice; }
    TextLabel *gameidText() const { return m_gameidText; }
    void setGameidText(TextLabel *l);
    DateRange *dateRange() const { return m_dateRange; }
    ListContainer *resultlistitemHolder() const { return m_results; }
    ListContainer *ticketlistitemHolder() const { return m_tickets; }
    QString path() const { return m_path; }
    QString formdate() const { return m_formdate; }
    QString todate() const { return m_todate; }
    bool printing() const { return m_printing; }
    QVariantMap ticketLayout() const;

    // Views.
    Q_INVOKABLE void CloseHistory();
    Q_INVOKABLE void OpenTicketView();
    Q_INVOKABLE void OpenResultView();
    Q_INVOKABLE void OpenReportView();

    // Lists and cancellation.
    Q_INVOKABLE void GetResults();
    Q_INVOKABLE void GetTickets();
    Q_INVOKABLE QString getCard(int a) const { return m_table.cardName(a); }
    Q_INVOKABLE void Cancle(const QString &a, const QString &b);
    // The confirmation a cancel button opens: only ConfirmCancel sends the cancellation.
    Panel *cancelConfirm() const { return m_cancelConfirm; }
    TextLabel *cancelQuestion() const { return m_cancelQuestion; }
    Q_INVOKABLE void ConfirmCancel();
    Q_INVOKABLE void KeepTicket();
    void CancleTickets(const QString &a, const QString &b);
    static QDateTime UnixTimeStampToDateTime(qint64 unixTimeStamp);

    // Finding a ticket by its id: what the field read on Enter. Sends one ticket list
    // request when the text is an id, none otherwise.
    Q_INVOKABLE void FindTicket(const QString &text);
    // Back to the whole list.
    Q_INVOKABLE void ClearFind();
    bool finding() const { return m_finding; }
    ListRow *foundTicket() const { return m_found; }
    bool foundCancellable() const;
    TextLabel *findNotice() const { return m_findNotice; }
    static int findMaxLength();

    // Reports.
    Q_INVOKABLE void getTodayReport();
    Q_INVOKABLE void ShowReport();
    Q_INVOKABLE void getReport();
    // Queues the report document of the figures on screen with the terminal's print queue.
    Q_INVOKABLE void PrintReport();

    // Today's local date; tests set their own calendar (nullptr restores the real one).
    static void setToday(std::function<QDate()> today);
    static QDate today();

signals:
    void historyWindowChanged();
    void gameidTextChanged();
    void pathChanged();
    void rangeChanged();
    void printingChanged();
    void findChanged();
    // The report document was written (ok) or could not be (reason); for tests and logs.
    void reportWritten(bool ok, const QString &reason);
    // The print action for the report has ended.
    void reportPrinted(bool ok, const QString &error);
    // A cancellation refunded a ticket: the scene's draw screen asks for the balance
    // (GameScene wires it).
    void balanceChanged();

private:
    void showOnly(Panel *view);
    void fillResultRow(ListRow *row, const QJsonObject &entry) const;
    void fillTicketRow(ListRow *row, const QJsonObject &ticket) const;
    // A ticket row as fillTickets added it, with the ticket's id and draw as the answer gave them.
    struct ListedTicket
    {
        ListRow *row;
        QString id;
        QString draw;
    };
    QVector<ListedTicket> fillTickets(const ServerReply &r);
    void askCancel(ListRow *row, int button, const QString &id, const QString &total);
    void closeConfirmation();
    void watchWindow();
    void settleFind(const ServerReply &r);
    void setFound(ListRow *row, const QString &draw);
    void setFindNotice(const QString &text, const QColor &color);
    void showFindOutcome();
    // Finds out from the ticket list what became of a cancellation whose answer was lost,
    // kept in the stored settings until it settles; the window says it is still checking.
    void settleCancellation(const QString &ticketId, SaleCheck::Settling settling);
    // At the window's start: goes on with this agent's unsettled cancellations on this game.
    void resumeCancellationChecks(const QList<UnsettledCancellation> &unsettled);
    void setCancelNotice(const QString &text, const QColor &color);
    void sendReport(const QString &startDate, const QString &endDate);
    void fillReport(const Answer &a);
    void setPrinting(bool on);

    const GameDefinition &m_def;
    const HistoryGameTable &m_table;
    Panel *m_ownWindow;
    QPointer<Panel> m_historyWindow;
    Panel *m_ticketView;
    Panel *m_resultView;
    Panel *m_reportView;
    TextLabel *m_name, *m_sales, *m_win, *m_claim, *m_end, *m_comm, *m_ntp;
    TextLabel *m_cancelNotice;
    TextLabel *m_ownGameid;
    QPointer<TextLabel> m_gameidText;
    DateRange *m_dateRange;
    ListContainer *m_results;
    ListContainer *m_tickets;
    QString m_path;
    QString m_formdate;
    QString m_todate;
    bool m_printing = false;

    // The find shown: the id looked for, the answer it waits for, the row found.
    bool m_finding = false;
    QString m_findId;
    quint64 m_findSerial = 0;
    QPointer<ListRow> m_found;
    QString m_foundDraw;
    QMetaObject::Connection m_foundGone;
    TextLabel *m_findNotice;

    // The cancellation waiting for its confirmation.
    Panel *m_cancelConfirm;
    TextLabel *m_cancelQuestion;
    QPointer<ListRow> m_askedRow;
    int m_askedButton = -1;
    QString m_askedId;
    QString m_askedTotal;
    QMetaObject::Connection m_askedGone;
    QMetaObject::Connection m_windowWatch;
    QMetaObject::Connection m_gameidWatch;
    // Tickets whose cancellation is being checked: their cancel buttons stay unusable.
    QSet<QString> m_checking;
};
