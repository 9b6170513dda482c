#pragma once
// The draw cycle every draw screen runs: the countdown to the server's next draw, the
// marks before it (last chance, betting closed), the draw moment, the results on the
// wheel and the strip, the balance and the winnings. A screen runs it from its game's
// definition (deck, draw table, wheel) and adds its own fields; where a screen differs
// beyond its table, it overrides the routine or the protected step concerned.
#include "draw/DrawScreen.h"
#include "core/tables/GameDefinition.h"

#include <QList>
#include <QVector>
#include <QtQml/qqmlregistration.h>

class PickerWheel;

// The named slots of a screen's strip of recent results (r1, t1, x1, ...), generated for the
// slots the screen keeps: DRAW_STRIP_8(DRAW_SLOT_PROPERTIES) before public:, then
// DRAW_STRIP_8(DRAW_SLOT_MEMBERS). A strip with rank labels adds DRAW_SLOT_RANK_PROPERTIES
// and DRAW_SLOT_RANK_MEMBERS (v1, ...).
#define DRAW_STRIP_8(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8)
#define DRAW_STRIP_16(X) DRAW_STRIP_8(X) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16)
#define DRAW_SLOT_PROPERTIES(k)                    \
    Q_PROPERTY(ImageField *r##k READ r##k CONSTANT) \
    Q_PROPERTY(TextLabel *t##k READ t##k CONSTANT)  \
    Q_PROPERTY(TextLabel *x##k READ x##k CONSTANT)
#define DRAW_SLOT_MEMBERS(k)                        \
    ImageField *r##k() const { return r[k - 1]; }   \
    TextLabel *t##k() const { return t[k - 1]; }    \
    TextLabel *x##k() const { return x[k - 1]; }
#define DRAW_SLOT_RANK_PROPERTIES(k) Q_PROPERTY(TextLabel *v##k READ v##k CONSTANT)
#define DRAW_SLOT_RANK_MEMBERS(k) TextLabel *v##k() const { return v[k - 1]; }

class DrawCycle : public DrawScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with its game's scene")
    Q_PROPERTY(TextLabel *username MEMBER username CONSTANT)
    Q_PROPERTY(TextLabel *balance MEMBER balance CONSTANT)
    Q_PROPERTY(TextLabel *timer MEMBER timer CONSTANT)
    Q_PROPERTY(TextLabel *gameid MEMBER gameid CONSTANT)
    Q_PROPERTY(TextLabel *Clock MEMBER Clock CONSTANT)
    Q_PROPERTY(TextLabel *nextdraw MEMBER nextdraw CONSTANT)
    Q_PROPERTY(TextLabel *livedrawtime MEMBER livedrawtime CONSTANT)
    Q_PROPERTY(TextLabel *loadtimer MEMBER loadtimer CONSTANT)
    Q_PROPERTY(TextLabel *resultText READ resultText CONSTANT)
    Q_PROPERTY(Panel *LastChanceWindow MEMBER LastChanceWindow CONSTANT)
    Q_PROPERTY(Panel *ResultShowText MEMBER ResultShowText CONSTANT)
    Q_PROPERTY(Panel *timercanvas MEMBER timercanvas CONSTANT)
    Q_PROPERTY(Panel *gameidcanvas MEMBER gameidcanvas CONSTANT)
    Q_PROPERTY(Panel *resultcanvas MEMBER resultcanvas CONSTANT)
    Q_PROPERTY(Panel *HistoryWindow MEMBER HistoryWindow CONSTANT)
    Q_PROPERTY(Panel *LoadingWindoww MEMBER LoadingWindoww CONSTANT)
    Q_PROPERTY(Button *BetBtn MEMBER BetBtn CONSTANT)
    Q_PROPERTY(Sound *clicksound MEMBER clicksound CONSTANT)
    Q_PROPERTY(Sound *fewtime MEMBER fewtime CONSTANT)
    Q_PROPERTY(Sound *no_bid MEMBER no_bid CONSTANT)
    Q_PROPERTY(Sound *backgroundsound MEMBER backgroundsound CONSTANT)
    Q_PROPERTY(QQmlListProperty<ImageField> resultImages READ resultImages CONSTANT)
    Q_PROPERTY(QQmlListProperty<TextLabel> resultCaptions READ resultCaptions CONSTANT)
    Q_PROPERTY(QQmlListProperty<TextLabel> resultMultipliers READ resultMultipliers CONSTANT)
    Q_PROPERTY(QQmlListProperty<TextLabel> resultRanks READ resultRanks CONSTANT)
    Q_PROPERTY(QString cardname READ getCardname NOTIFY cardnameChanged)
    // What the draw-screen frame shows whatever the screen calls them: its won window and
    // texts (WonAlertWindow, alertwinText, boxwintext on the 12-card screen) and its
    // LOADINGcHECKTIME overlay (null on a screen without one).
    Q_PROPERTY(Panel *wonWindow READ wonWindow CONSTANT)
    Q_PROPERTY(TextLabel *wonText READ wonText CONSTANT)
    Q_PROPERTY(TextLabel *wonBoxText READ wonBoxText CONSTANT)
    Q_PROPERTY(Panel *loadingCheck READ loadingCheckTime CONSTANT)
public:
    DrawCycle(Scene *scene, const GameDefinition &definition);

    const GameDefinition &definition() const override { return m_def; }
    QString getCard(int code) const override { return m_def.deck.name(code); }
    // The picture of a card code; outside the deck, the picture chosen last.
    QString GetCards(int cardno);

    TextLabel *resultText() const override { return m_resultText; }
    TextLabel *gameidLabel() const override { return gameid; }
    Panel *loadingWindow() const override { return LoadingWindoww; }

    void start() override;
    void frame(double dt) override;

    // Routines.
    virtual void GetDetails();
    virtual void GetLastResult();
    virtual void GetResultList();
    // On screens with a continuous refresh, brings the chain's next request forward.
    virtual void GetBalance();
    virtual void GetWonAmount();
    virtual void WaitandStartSpin();
    void UpdateBalance() override { GetBalance(); }
    void showStoredBalance() override;

    // Stop operations, called by the wheel.
    void VisResult() override;
    void LastWin() override { GetWonAmount(); }
    void GetDetailsNow() override;
    void GetResultUpdate() override;

    // Bound to the screen's buttons.
    Q_INVOKABLE void Openhistory();
    Q_INVOKABLE virtual void gotoMenu();
    Q_INVOKABLE void SoundControll(bool a);

    // What the marks do as the countdown enters their second: the draw moment, the
    // 30-second details request with its sound, the closing sound. What they leave on the
    // screen (betting open or closed, the notices) is the state of the second the countdown
    // shows (markStateAt), however it got there.
    virtual void drawMoment();
    virtual void mark30();
    virtual void mark11();

    static QDateTime UnixTimeStampToDateTime(qint64 unixTimeStamp);

    // Countdown state.
    double cntdnw = 120;
    bool timercheck = false;
    double loadcntdnw = 6;
    bool loadtimercheck = false;
    int spinduration = 1;
    QString g_id;
    QString drawtimelive;
    QString mm, ss;
    QString cardname;

    PickerWheel *pickerWheel = nullptr; // set by the scene; else found in it

    TextLabel *username, *balance, *timer, *gameid, *Clock, *nextdraw, *livedrawtime, *loadtimer;
    Panel *LastChanceWindow, *ResultShowText, *timercanvas, *gameidcanvas, *resultcanvas;
    Panel *HistoryWindow, *LoadingWindoww;
    Button *BetBtn;
    Sound *clicksound, *fewtime, *no_bid, *backgroundsound;
    QVector<ImageField *> r;   // r[0] is "r1", the newest result
    QVector<TextLabel *> t, x;
    QVector<TextLabel *> v;    // rank texts of the slots, where the strip shows them ("v1"...)

    QQmlListProperty<ImageField> resultImages() const { return readOnlyList(this, r); }
    QQmlListProperty<TextLabel> resultCaptions() const { return readOnlyList(this, t); }
    QQmlListProperty<TextLabel> resultMultipliers() const { return readOnlyList(this, x); }
    QQmlListProperty<TextLabel> resultRanks() const { return readOnlyList(this, v); }
    QString getCardname() const { return cardname; }

signals:
    void cardnameChanged();
    // The draw counted down to is closed, at its draw moment: the scene's bet board clears
    // itself (GameScene wires it).
    void drawClosed();

protected:
    const DrawTable &drawTable() const { return m_def.draw; }

    // The steps of a frame, in their order: the click sounds, the loading countdown, the
    // clock, the countdown with its marks.
    virtual void playClicks();
    virtual void runLoadingCountdown(double dt);
    virtual void runCountdown(double dt);
    // The countdown label for the minutes and seconds left (mm, ss and timer).
    virtual void showCountdown(int minutes, int seconds);
    // Runs the marks the countdown entered; a long frame runs every mark it jumped over.
    void runMarks(int minutes, int seconds);
    virtual void runMark(MarkAction action);

    // What the marks leave on the screen at a second of the countdown (minutes * 60 +
    // seconds): every mark at or above it has acted, in countdown order, on a screen with
    // betting open and no notice up. Betting closes at the closing mark, which also takes
    // the last-chance notice; the draw moment closes it too.
    struct MarkState
    {
        bool betting = true;      // BetBtn usable
        bool lastChance = false;  // LastChanceWindow
        bool closedNotice = false; // ResultShowText
    };
    MarkState markStateAt(int second) const;
    void showMarkState(int second);

    // What a details request does when it fails in transfer, and a last-result request.
    virtual void detailsTransferFailed(const QString &error);
    virtual void lastResultTransferFailed(const QString &error);

    // The results answer: the wheel and the strip.
    virtual void showResults(const Answer &a);
    virtual void fillStrip(const Answer &a);
    PickerWheel *wheel() const;
    // The won window of the screen.
    virtual TextLabel *wonText() const = 0;
    virtual TextLabel *wonBoxText() const = 0;
    virtual Panel *wonWindow() const = 0;
    // The sound stopped when a draw begins, on the screens that have one.
    virtual Sound *alertSound() const { return nullptr; }
    // The winnings asked at a wheel stop are those of the draw the wheel revealed: the one
    // counted down to at the last draw moment. By the time the wheel stops, the details
    // asked at that moment have already moved g_id on to the next draw, which is not
    // decided yet and has won nothing. Before the first draw moment it is g_id.
    virtual QString drawIdForWinnings() const { return m_revealedId.isEmpty() ? g_id : m_revealedId; }
    void showAreas();

    // One balance request. With a continuous refresh, the chain's: the next one follows
    // the pause after its answer.
    void askBalance();
    void runBalanceRefresh(double dt);
    static const double kBalanceLeastGap; // seconds at least between an answer and the next request

    // Asks for the details once more after a short pause, when an answer started no
    // countdown; one such wait at a time.
    void askDetailsAgain();
    static const double kDetailsAgainPause;

    // The second key of a countdown value (minutes * 60 + seconds).
    static int secondKey(double countdown);
    static const int kNoSecond;

    // Asks for the details again after the table's pace, while no countdown runs.
    void retryDetailsLater();

    QString m_revealedId; // g_id at the last draw moment
    int m_lastShown;      // the countdown second the marks last looked at
    int m_rebound;        // the second a sub-second resynchronisation lifted the countdown out of
    bool m_detailsAgain = false; // a wait to ask for the details again is running
    // The continuous balance refresh.
    bool m_balanceInFlight = false;
    bool m_balanceSoon = false;            // asked for while a request was in flight
    double m_balanceDue = -1;              // seconds until the next request; below 0: none due
    double m_sinceBalanceAnswer = 1e9;     // seconds since the last answer (none yet: long ago)
    bool m_detailsLost = false;  // a details request failed while no countdown ran; no answer since
    bool m_retryWaiting = false; // a details retry is waiting for its moment

private:
    const GameDefinition &m_def;
    TextLabel *m_resultText;
};
