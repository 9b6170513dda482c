#include "draw/DrawCycle.h"

#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"
#include "wheel/PickerWheel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {
const QString kUname = QStringLiteral("uname");
const QString kBalance = QStringLiteral("balance");
}

const int DrawCycle::kNoSecond = INT_MIN;
const double DrawCycle::kDetailsAgainPause = 1.0;
const double DrawCycle::kBalanceLeastGap = 1.0;

DrawCycle::DrawCycle(Scene *scene, const GameDefinition &definition)
    : DrawScreen(scene),
      username(new TextLabel(this)),
      balance(new TextLabel(this)),
      timer(new TextLabel(this)),
      gameid(new TextLabel(this)),
      Clock(new TextLabel(this)),
      nextdraw(new TextLabel(this)),
      livedrawtime(new TextLabel(this)),
      loadtimer(new TextLabel(this)),
      LastChanceWindow(new Panel(this, false)),
      ResultShowText(new Panel(this, false)),
      timercanvas(new Panel(this, true)),
      gameidcanvas(new Panel(this, true)),
      resultcanvas(new Panel(this, true)),
      HistoryWindow(new Panel(this, false)),
      // The loading overlay covers the screen when it opens; the cycle only hides it.
      LoadingWindoww(new Panel(this, true)),
      // Betting opens with the first countdown: until a details answer names a draw there
      // is nothing to buy a ticket for.
      BetBtn(new Button(this, false)),
      clicksound(new Sound(this, QStringLiteral("qrc:/assets/sounds/click.wav"))),
      fewtime(new Sound(this, QStringLiteral("qrc:/assets/sounds/few-time.wav"))),
      no_bid(new Sound(this, QStringLiteral("qrc:/assets/sounds/no-bid.wav"))),
      backgroundsound(new Sound(this, QStringLiteral("qrc:/assets/sounds/background.wav"), true)),
      m_lastShown(kNoSecond),
      m_rebound(kNoSecond),
      m_def(definition),
      m_resultText(new TextLabel(this))
{
    for (int k = 0; k < drawTable().resultsKept; ++k) {
        r.append(new ImageField(this));
        t.append(new TextLabel(this));
        x.append(new TextLabel(this));
        if (drawTable().stripRankLabels)
            v.append(new TextLabel(this));
    }
}

QDateTime DrawCycle::UnixTimeStampToDateTime(qint64 unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}

QString DrawCycle::GetCards(int cardno)
{
    const QString p = m_def.deck.card(cardno).picture;
    if (!p.isEmpty() && p != cardname) {
        cardname = p;
        emit cardnameChanged();
    }
    return cardname;
}

PickerWheel *DrawCycle::wheel() const
{
    if (pickerWheel)
        return pickerWheel;
    return scene() ? scene()->find<PickerWheel>() : nullptr;
}

void DrawCycle::start()
{
    spinduration = 1;
    loadcntdnw = 6;
    username->setText(StoredSettings::getString(kUname));
    balance->setText(QStringLiteral("Point: ") + StoredSettings::getString(kBalance));
    GetDetails();
    GetResultList();
    GetBalance();
    GetLastResult();
    wantFrames();
    if (drawTable().balanceRefreshPause > 0) {
        // The balance chain keeps its own time on the frame clock, whatever frame() a
        // screen has.
        connect(FrameClock::instance(), &FrameClock::frame, this, [this](double dt) {
            if (!ended())
                runBalanceRefresh(dt);
        });
    }
}

void DrawCycle::frame(double dt)
{
    playClicks();
    runLoadingCountdown(dt);
    Clock->setText(TimeText::clockText(QDateTime::currentDateTime()));
    if (timercheck)
        runCountdown(dt);
}

void DrawCycle::playClicks()
{
    FrameClock *clock = FrameClock::instance();
    if (clock->leftDown())
        clicksound->play();
    if (clock->rightDown())
        clicksound->play();
}

void DrawCycle::runLoadingCountdown(double dt)
{
    if (!loadtimercheck)
        return;
    loadcntdnw -= dt;
    if (drawTable().loadingCountdownEveryFrame)
        loadtimer->setText(QStringLiteral("00:0") + QString::number(int(std::floor(std::fmod(loadcntdnw, 60.0)))));
    if (loadcntdnw <= 0) {
        loadtimercheck = false;
        loadtimer->setText(QStringLiteral("00:00"));
        loadcntdnw = 6;
    }
}

void DrawCycle::runCountdown(double dt)
{
    if (cntdnw > 0) {
        cntdnw -= dt;
        // A frame longer than the time left (the machine stalled) still lands on the draw
        // moment instead of skipping past zero, where the countdown would never run again.
        if (cntdnw < 0)
            cntdnw = 0;
    } else if (cntdnw < 0) {
        // A details answer with less than the screen's offset left starts below zero (a
        // server may send a "timeleft" under 10): that draw is due, so its draw moment comes
        // now, once, and the cycle goes on. The timer reads 00:00, not "0-1:0-5".
        if (g_id == m_revealedId) {
            timer->setText(QStringLiteral("00:00"));
            return;
        }
        cntdnw = 0;
    }
    const int minutes = int(std::floor(cntdnw / 60.0));
    const int seconds = int(std::floor(std::fmod(cntdnw, 60.0)));
    showCountdown(minutes, seconds);
    runMarks(minutes, seconds);
}

void DrawCycle::showCountdown(int minutes, int seconds)
{
    mm = minutes < 10 ? QStringLiteral("0") + QString::number(minutes) : QString::number(minutes);
    ss = seconds <= 9 ? QStringLiteral("0") + QString::number(seconds) : QString::number(seconds);
    timer->setText(mm + QLatin1Char(':') + ss);
}

int DrawCycle::secondKey(double countdown)
{
    return int(std::floor(countdown / 60.0)) * 60 + int(std::floor(std::fmod(countdown, 60.0)));
}

void DrawCycle::runMarks(int minutes, int seconds)
{
    // A mark acts once as the countdown enters its second, not on every frame of it: the
    // 30-second details request and the few-time sound go out once per entry.
    const int shown = minutes * 60 + seconds;
    const int previous = m_lastShown;
    const bool entered = shown != m_lastShown;
    m_lastShown = shown;
    if (entered && m_rebound != kNoSecond) {
        if (shown == m_rebound) {
            m_rebound = kNoSecond;
            return; // back in the second the marks already acted on
        }
        if (shown != m_rebound + 1)
            m_rebound = kNoSecond;
    }
    if (!entered)
        return;
    // Every second entered shows what the marks leave there, also one an answer moved the
    // countdown into past a mark (12.5 to 10.5 closes betting all the same). Not the second
    // a whole-second answer lifted the countdown into for a moment: that would reopen
    // betting or drop a notice for a fraction of a second.
    if (m_rebound == kNoSecond || shown != m_rebound + 1)
        showMarkState(shown);
    if (minutes != 0)
        return;
    // A frame that jumped over whole seconds while counting down (the machine stalled)
    // still acts on every mark it passed, in countdown order: one long frame must not
    // leave betting open past its close. An answer that moved the countdown starts
    // afresh (no previous second), so only the second it shows counts then.
    const int from = previous != kNoSecond && previous > shown + 1 ? std::min(previous - 1, 59) : shown;
    for (int second = from; second >= shown; --second) {
        for (const DrawMark &m : drawTable().marks) {
            if (m.second == second) {
                runMark(m.action);
                if (ended())
                    return;
            }
        }
    }
}

void DrawCycle::runMark(MarkAction action)
{
    switch (action) {
    case MarkAction::DrawMoment: drawMoment(); break;
    case MarkAction::LastChance: mark30(); break;
    case MarkAction::BettingClosed: mark11(); break;
    case MarkAction::LastChanceOver: // they only take a notice down: the state does it
    case MarkAction::ClosedOver: break;
    }
}

DrawCycle::MarkState DrawCycle::markStateAt(int second) const
{
    MarkState state;
    QVector<DrawMark> marks = drawTable().marks;
    std::sort(marks.begin(), marks.end(), [](const DrawMark &a, const DrawMark &b) { return a.second > b.second; });
    for (const DrawMark &m : marks) {
        if (m.second < second)
            break;
        switch (m.action) {
        case MarkAction::LastChance: state.lastChance = true; break;
        case MarkAction::LastChanceOver: state.lastChance = false; break;
        case MarkAction::BettingClosed:
            state.betting = false;
            state.lastChance = false;
            state.closedNotice = true;
            break;
        case MarkAction::ClosedOver: state.closedNotice = false; break;
        case MarkAction::DrawMoment: state.betting = false; break;
        }
    }
    return state;
}

void DrawCycle::showMarkState(int second)
{
    const MarkState state = markStateAt(second);
    BetBtn->setInteractable(state.betting);
    LastChanceWindow->setShown(state.lastChance);
    ResultShowText->setShown(state.closedNotice);
}

void DrawCycle::drawMoment()
{
    const DrawTable &d = drawTable();
    m_revealedId = g_id;
    // The draw just counted down to is closed, and the next one is not known until its
    // details arrive: its countdown opens betting again.
    BetBtn->setInteractable(false);
    if (d.drawMomentWritesLiveDrawTime)
        livedrawtime->setText(drawtimelive);
    HistoryWindow->hide();
    timercanvas->hide();
    gameidcanvas->hide();
    resultcanvas->hide();
    WaitandStartSpin();
    timercheck = false;
    emit drawClosed();
    if (d.drawMomentSoundsNoBid) {
        no_bid->play();
        ResultShowText->hide();
    }
}

void DrawCycle::mark30()
{
    GetDetails();
    fewtime->play();
}

void DrawCycle::mark11() { no_bid->play(); }

void DrawCycle::WaitandStartSpin()
{
    const DrawTable &d = drawTable();
    spinduration = 5;
    GetDetails();
    if (d.spinStopsAlertSound)
        if (Sound *s = alertSound())
            s->stop();
    if (d.spinHidesLastChance)
        LastChanceWindow->hide();
    after(d.spinPause, [this] {
        loadtimercheck = true;
        GetResultList();
    });
}

void DrawCycle::GetDetails()
{
    call(Protocol::details(m_def.script(), StoredSettings::getString(kUname)), [this](const ServerReply &reply) {
        if (reply.transferFailed) {
            detailsTransferFailed(reply.errorText);
            return;
        }
        // An answer came: the screen is back in touch with the server.
        const bool recovered = m_detailsLost;
        m_detailsLost = false;
        if (!reply.success()) {
            if (!reply.rejected())
                LoadingWindoww->hide();
            // A refusal leaves a running countdown as it is. With none running (refused at
            // the draw moment and again at the wheel stop), nothing else would ever ask:
            // the screen would stay at 00:00 with no draw to sell for.
            if (!timercheck)
                askDetailsAgain();
            return;
        }
        const Answer &a = reply.answer;
        // The draw moment hid the countdown for the wheel; when the network dropped there,
        // no results came and no wheel stop shows it again, so the resumed countdown does.
        if (recovered && !timercheck) {
            const PickerWheel *w = wheel();
            if (!w || !w->IsSpinning())
                showAreas();
        }
        // A countdown of more than a year is no draw's: it reads as not a number.
        constexpr qint64 longest = 366 * 24 * 3600;
        bool readable = false;
        const double left = drawTable().timeleftDecimal
                                ? a.decimal(QStringLiteral("timeleft"), -longest, longest, &readable)
                                : double(a.integer(QStringLiteral("timeleft"), -longest, longest, &readable));
        const double next = left + drawTable().timeleftOffset;
        const QString id = a.text(QStringLiteral("gameid"));
        // At most one draw moment per draw. An answer that still names the draw revealed
        // at the last draw moment (the server has not moved on yet) starts no countdown;
        // nor does one whose "timeleft" is not a number. The screen asks again shortly when
        // no countdown runs, so it never waits for a draw that nothing will announce. A
        // new draw whose countdown starts under a second is due: its own draw moment comes
        // at the next frame.
        const bool revealed = !m_revealedId.isEmpty() && id == m_revealedId;
        if (!readable || revealed) {
            qCInfo(lcDraw).noquote() << "draw details start no countdown:"
                                     << (readable ? QStringLiteral("the draw %1 was revealed already").arg(id)
                                                  : QStringLiteral("timeleft is not a number"));
            if (!timercheck)
                askDetailsAgain();
            return;
        }
        // An answer that starts the countdown afresh, or moves it into another second,
        // makes the second the next frame shows a new entry for the marks; one that keeps
        // it inside the second it shows does not.
        const int nextKey = secondKey(next);
        // Whole-second "timeleft" puts a resynchronised countdown up to a second high: the
        // 30-second mark's own answer lifts 30.9 to 31.0. Coming back down into the second
        // the marks just acted on is then not a new entry, or every answer in that second
        // would ask again and restart the sound.
        const bool rebound = timercheck && m_lastShown != kNoSecond && nextKey == m_lastShown + 1
                             && next > cntdnw && next - cntdnw < 1.0;
        m_rebound = rebound ? m_lastShown : kNoSecond;
        if (!timercheck || nextKey != m_lastShown)
            m_lastShown = kNoSecond;
        timercheck = true;
        cntdnw = next;
        g_id = id;
        gameid->setText(g_id);
        // Draw ids are Unix seconds: 64 bits, so that draws after 2038 keep their time.
        const QDateTime d = TimeText::localFromUnix(a.integer(QStringLiteral("gameid")));
        nextdraw->setText(QStringLiteral("Next Draw:\n") + TimeText::drawTimeText(d));
        drawtimelive = QStringLiteral("Draw Time\n") + TimeText::drawTimeText(d);
        // A countdown started afresh or moved into another second shows its state now
        // (betting opens with the next draw's details), not a frame later.
        if (m_lastShown == kNoSecond && !rebound)
            showMarkState(std::max(0, nextKey));
    });
}

void DrawCycle::askDetailsAgain()
{
    if (m_detailsAgain)
        return;
    m_detailsAgain = true;
    after(kDetailsAgainPause, [this] {
        m_detailsAgain = false;
        if (!timercheck)
            GetDetails();
    });
}

void DrawCycle::detailsTransferFailed(const QString &error)
{
    if (!drawTable().detailsFailureToLobby) {
        qCWarning(lcDraw).noquote() << "draw details failed:" << error;
        // A countdown that still runs asks again at its 30-second mark or its draw moment;
        // one that has stopped (the network dropped at the draw moment) would wait forever.
        if (!timercheck && drawTable().detailsRetrySeconds > 0) {
            m_detailsLost = true;
            retryDetailsLater();
        }
        return;
    }
    qCWarning(lcDraw).noquote() << "draw details failed:" << error << "- back to the lobby";
    SceneManager::instance()->load(QStringLiteral("Menu"));
}

void DrawCycle::retryDetailsLater()
{
    if (m_retryWaiting)
        return; // one retry at a time, however many requests failed together
    m_retryWaiting = true;
    after(drawTable().detailsRetrySeconds, [this] {
        m_retryWaiting = false;
        if (timercheck || !m_detailsLost)
            return;
        qCInfo(lcDraw) << "no countdown since the draw details failed: asking again";
        GetDetails();
    });
}

void DrawCycle::GetLastResult()
{
    // The answer is only logged (by the call itself).
    call(Protocol::details(m_def.script(), StoredSettings::getString(kUname)), [this](const ServerReply &reply) {
        if (reply.transferFailed)
            lastResultTransferFailed(reply.errorText);
    });
}

void DrawCycle::lastResultTransferFailed(const QString &error)
{
    const DrawTable &d = drawTable();
    if (d.lastResultFailureLog.isEmpty())
        qCWarning(lcDraw).noquote() << "last result failed:" << error;
    else
        qCWarning(lcDraw).noquote() << d.lastResultFailureLog;
    if (d.lastResultFailureToLobby)
        SceneManager::instance()->load(QStringLiteral("Menu"));
}

void DrawCycle::GetResultList()
{
    const DrawTable &d = drawTable();
    if (!d.resultsLog.isEmpty())
        qCInfo(lcDraw).noquote() << d.resultsLog;
    if (d.resultsBalance == ResultsBalance::BeforeAndAfter)
        GetBalance();
    call(Protocol::results(m_def.script()), [this](const ServerReply &reply) {
        if (reply.rejected())
            return;
        if (reply.success())
            showResults(reply.answer);
        if (drawTable().resultsBalance != ResultsBalance::Never)
            GetBalance();
    });
}

void DrawCycle::showResults(const Answer &a)
{
    const int code = int(a.integer(QStringLiteral("r1")));
    const int multiplier = int(a.integer(QStringLiteral("x1")));
    if (drawTable().resultsLogCard) {
        qCInfo(lcDraw) << "Result" << code;
        qCInfo(lcDraw).noquote() << "Card" << getCard(code);
    }
    const DeckCard card = m_def.deck.card(code);
    if (PickerWheel *w = wheel()) {
        if (m_def.wheel.singleRing)
            w->SpinSingle(card.wheelResult, spinduration);
        else
            w->Spin(card.wheelResult, multiplier, card.suit, spinduration, code);
    } else {
        qCWarning(lcDraw) << "no wheel on the screen";
    }
    fillStrip(a);
}

void DrawCycle::fillStrip(const Answer &a)
{
    for (int k = 0; k < r.size(); ++k) {
        const QString n = QString::number(k + 1);
        const int code = int(a.integer(QLatin1Char('r') + n));
        r[k]->setPicture(GetCards(code));
        if (k < v.size())
            v[k]->setText(m_def.deck.card(code).rankText);
        t[k]->setText(a.text(QLatin1Char('t') + n));
        const QString xk = QLatin1Char('x') + n;
        x[k]->setText(a.isNumber(xk, 1) ? QStringLiteral("") : a.text(xk) + QStringLiteral(" X"));
    }
}

void DrawCycle::GetBalance()
{
    if (drawTable().balanceRefreshPause <= 0) {
        askBalance();
        return;
    }
    // The continuous refresh is one chain of requests per screen. Asking brings the chain's
    // next request forward, to now or to a second after the last answer, and never starts
    // another chain. While a request is in flight (its answer may be from before what made
    // someone ask: a cancellation's refund), the next one follows a second after it.
    if (m_balanceInFlight) {
        m_balanceSoon = true;
        return;
    }
    const double wait = std::max(0.0, kBalanceLeastGap - m_sinceBalanceAnswer);
    if (wait <= 0)
        askBalance();
    else if (m_balanceDue < 0 || wait < m_balanceDue)
        m_balanceDue = wait;
}

void DrawCycle::askBalance()
{
    const bool paced = drawTable().balanceRefreshPause > 0;
    if (paced) {
        m_balanceInFlight = true;
        m_balanceDue = -1;
    }
    call(Protocol::balance(m_def.script(), StoredSettings::getString(kUname)), [this, paced](const ServerReply &reply) {
        if (reply.success()) {
            StoredSettings::setString(kBalance, reply.answer.text(QStringLiteral("balance")));
            balance->setText(QStringLiteral("Point: ") + StoredSettings::getString(kBalance));
        }
        if (!paced)
            return;
        // The next request after the pause, whether this one succeeded or not: a refusal
        // or a failed transfer does not leave the balance the buy check reads stale.
        m_balanceInFlight = false;
        m_sinceBalanceAnswer = 0;
        m_balanceDue = std::exchange(m_balanceSoon, false) ? std::min(kBalanceLeastGap, drawTable().balanceRefreshPause)
                                                           : drawTable().balanceRefreshPause;
    });
}

void DrawCycle::runBalanceRefresh(double dt)
{
    if (m_balanceInFlight)
        return;
    m_sinceBalanceAnswer += dt;
    if (m_balanceDue < 0)
        return;
    m_balanceDue -= dt;
    if (m_balanceDue <= 0)
        askBalance();
}

void DrawCycle::showStoredBalance()
{
    balance->setText(QStringLiteral("Point: ") + StoredSettings::getString(kBalance));
}

void DrawCycle::showAreas()
{
    timercanvas->show();
    gameidcanvas->show();
    resultcanvas->show();
}

void DrawCycle::GetWonAmount()
{
    if (!drawTable().wonLog.isEmpty())
        qCInfo(lcDraw).noquote() << drawTable().wonLog;
    call(Protocol::lastWon(m_def.script(), StoredSettings::getString(kUname), drawIdForWinnings()), [this](const ServerReply &reply) {
        if (reply.transferFailed) {
            qCWarning(lcDraw).noquote() << "winnings failed:" << reply.errorText;
            if (drawTable().wonFailureHidesLoading)
                LoadingWindoww->hide();
            return;
        }
        if (reply.rejected())
            return;
        if (reply.success()) {
            const Answer &a = reply.answer;
            if (!a.isNumber(QStringLiteral("won"), 0)) {
                wonText()->setColor(QColor::fromRgbF(0, 1, 0, 1));
                wonText()->setText(QStringLiteral("You Won ") + a.text(QStringLiteral("won")));
                wonBoxText()->setText(QStringLiteral("WON:") + a.text(QStringLiteral("won")));
                wonWindow()->show();
            }
        }
        showAreas();
        after(1.0, [this] {
            wonWindow()->hide();
            LoadingWindoww->hide();
        });
    });
}

void DrawCycle::VisResult()
{
    const DrawTable &d = drawTable();
    if (!d.visResultLog.isEmpty())
        qCInfo(lcDraw).noquote() << d.visResultLog;
    if (d.visResultHidesLoading)
        LoadingWindoww->hide();
    showAreas();
    ResultShowText->hide();
    if (StoredSettings::getInt(QStringLiteral("Show")) == 1)
        LastWin();
    else
        StoredSettings::setInt(QStringLiteral("Show"), 1);
}

void DrawCycle::GetDetailsNow()
{
    if (drawTable().detailsAtStop)
        GetDetails();
}

void DrawCycle::GetResultUpdate()
{
    if (drawTable().resultUpdateHidesLoading)
        LoadingWindoww->hide();
}

void DrawCycle::Openhistory() { HistoryWindow->show(); }

void DrawCycle::gotoMenu()
{
    HistoryWindow->hide();
    SceneManager::instance()->load(QStringLiteral("Menu"));
}

void DrawCycle::SoundControll(bool a)
{
    if (!a)
        return;
    if (backgroundsound->playing())
        backgroundsound->stop();
    else
        backgroundsound->play();
}
