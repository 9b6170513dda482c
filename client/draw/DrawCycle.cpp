#include "draw/DrawCycle.h"

#include "board/BetBoard.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"
#include "core/TimeText.h"
#include "wheel/PickerWheel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
const QString kUname = QStringLiteral("uname");
const QString kBalance = QStringLiteral("balance");
const int kNoSecond = INT_MIN;
}

DrawCycle::DrawCycle(Scene *scene, const DrawGameTable &table)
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
      BetBtn(new Button(this, true)),
      clicksound(new Sound(this, QStringLiteral("qrc:/assets/sounds/click.wav"))),
      fewtime(new Sound(this, QStringLiteral("qrc:/assets/sounds/few-time.wav"))),
      no_bid(new Sound(this, QStringLiteral("qrc:/assets/sounds/no-bid.wav"))),
      backgroundsound(new Sound(this, QStringLiteral("qrc:/assets/sounds/background.wav"), true)),
      m_table(table),
      m_resultText(new TextLabel(this)),
      m_lastShown(kNoSecond),
      m_rebound(kNoSecond)
{
    for (int k = 0; k < m_table.resultsKept; ++k) {
        r.append(new ImageField(this));
        t.append(new TextLabel(this));
        x.append(new TextLabel(this));
    }
}

QDateTime DrawCycle::UnixTimeStampToDateTime(qint64 unixTimeStamp)
{
    return TimeText::UnixTimeStampToDateTime(unixTimeStamp);
}

QString DrawCycle::GetCards(int cardno)
{
    const QString p = m_table.picture(cardno);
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
}

void DrawCycle::frame(double dt)
{
    FrameClock *clock = FrameClock::instance();
    if (clock->leftDown())
        clicksound->play();
    if (clock->rightDown())
        clicksound->play();

    if (loadtimercheck) {
        loadcntdnw -= dt;
        loadtimer->setText(QStringLiteral("00:0") + QString::number(int(std::floor(std::fmod(loadcntdnw, 60.0)))));
        if (loadcntdnw <= 0) {
            loadtimercheck = false;
            loadtimer->setText(QStringLiteral("00:00"));
            loadcntdnw = 6;
        }
    }

    Clock->setText(TimeText::clockText(QDateTime::currentDateTime()));

    if (!timercheck)
        return;
    if (cntdnw > 0) {
        cntdnw -= dt;
        // A frame longer than the time left (the machine stalled) still lands on the draw
        // moment instead of skipping past zero, where the countdown would never run again.
        if (cntdnw < 0)
            cntdnw = 0;
    } else if (cntdnw < 0) {
        // A details answer with less than the screen's offset left starts below zero: the
        // countdown does not run and no mark is reached; the timer reads 00:00, not "0-1:0-5".
        timer->setText(QStringLiteral("00:00"));
        return;
    }
    const int minutes = int(std::floor(cntdnw / 60.0));
    const int seconds = int(std::floor(std::fmod(cntdnw, 60.0)));
    mm = minutes < 10 ? QStringLiteral("0") + QString::number(minutes) : QString::number(minutes);
    ss = seconds <= 9 ? QStringLiteral("0") + QString::number(seconds) : QString::number(seconds);
    timer->setText(mm + QLatin1Char(':') + ss);
    runMarks(minutes, seconds);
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
    if (!entered || minutes != 0)
        return;
    // A frame that jumped over whole seconds while counting down (the machine stalled)
    // still acts on every mark it passed, in countdown order: one long frame must not
    // leave betting open past its close. An answer that moved the countdown starts
    // afresh (no previous second), so only the second it shows counts then.
    const int from = previous != kNoSecond && previous > shown + 1 ? std::min(previous - 1, 59) : shown;
    for (int second = from; second >= shown; --second) {
        for (const DrawGameTable::Mark &m : m_table.marks) {
            if (m.second == second) {
                (this->*m.action)();
                if (ended())
                    return;
            }
        }
    }
}

void DrawCycle::drawMoment()
{
    m_revealedId = g_id;
    BetBtn->setInteractable(true);
    livedrawtime->setText(drawtimelive);
    HistoryWindow->hide();
    timercanvas->hide();
    gameidcanvas->hide();
    resultcanvas->hide();
    WaitandStartSpin();
    timercheck = false;
    if (BetBoard *board = scene() ? scene()->find<BetBoard>() : nullptr)
        board->Clear();
}

void DrawCycle::mark30()
{
    GetDetails();
    fewtime->play();
    LastChanceWindow->show();
}

void DrawCycle::mark28() { LastChanceWindow->hide(); }

void DrawCycle::mark11()
{
    BetBtn->setInteractable(false);
    LastChanceWindow->hide();
    no_bid->play();
    ResultShowText->show();
}

void DrawCycle::mark9() { ResultShowText->hide(); }

void DrawCycle::WaitandStartSpin()
{
    spinduration = 5;
    GetDetails();
    after(0.5, [this] {
        loadtimercheck = true;
        GetResultList();
    });
}

void DrawCycle::GetDetails()
{
    call(Protocol::details(game(), StoredSettings::getString(kUname)), [this](const ServerReply &reply) {
        if (reply.transferFailed) {
            qCWarning(lcDraw).noquote() << "draw details failed:" << reply.errorText << "- back to the lobby";
            SceneManager::instance()->load(QStringLiteral("Menu"));
            return;
        }
        if (reply.rejected())
            return;
        if (!reply.success()) {
            LoadingWindoww->hide();
            return;
        }
        const Answer &a = reply.answer;
        // A countdown of more than a year is no draw's: it reads as not a number.
        constexpr qint64 longest = 366 * 24 * 3600;
        const double left = m_table.timeleftDecimal ? a.number(QStringLiteral("timeleft"), -longest, longest)
                                                    : double(a.integer(QStringLiteral("timeleft"), -longest, longest));
        // An answer that starts the countdown afresh, or moves it into another second,
        // makes the second the next frame shows a new entry for the marks; one that keeps
        // it inside the second it shows does not.
        const double next = left + m_table.timeleftOffset;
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
        g_id = a.text(QStringLiteral("gameid"));
        gameid->setText(g_id);
        // Draw ids are Unix seconds: 64 bits, so that draws after 2038 keep their time.
        const QDateTime d = TimeText::localFromUnix(a.integer(QStringLiteral("gameid")));
        nextdraw->setText(QStringLiteral("Next Draw:\n") + TimeText::drawTimeText(d));
        drawtimelive = QStringLiteral("Draw Time\n") + TimeText::drawTimeText(d);
    });
}

void DrawCycle::GetLastResult()
{
    // The answer is only logged (by the call itself).
    call(Protocol::details(game(), StoredSettings::getString(kUname)), [](const ServerReply &reply) {
        if (reply.transferFailed)
            qCWarning(lcDraw).noquote() << "last result failed:" << reply.errorText;
    });
}

void DrawCycle::GetResultList()
{
    call(Protocol::results(game()), [this](const ServerReply &reply) {
        if (reply.rejected())
            return;
        if (reply.success())
            showResults(reply.answer);
        GetBalance();
    });
}

void DrawCycle::showResults(const Answer &a)
{
    const int code = int(a.integer(QStringLiteral("r1")));
    const int multiplier = int(a.integer(QStringLiteral("x1")));
    qCInfo(lcDraw) << "Result" << code;
    qCInfo(lcDraw).noquote() << "Card" << getCard(code);
    if (PickerWheel *w = wheel())
        w->Spin(m_table.wheelResult(code), multiplier, m_table.wheelSuit(code), spinduration, code);
    else
        qCWarning(lcDraw) << "no wheel on the screen";
    fillStrip(a);
}

void DrawCycle::fillStrip(const Answer &a)
{
    for (int k = 0; k < m_table.resultsKept; ++k) {
        const QString n = QString::number(k + 1);
        r[k]->setPicture(GetCards(int(a.integer(QLatin1Char('r') + n))));
        t[k]->setText(a.text(QLatin1Char('t') + n));
        const QString xk = QLatin1Char('x') + n;
        x[k]->setText(a.isNumber(xk, 1) ? QStringLiteral("") : a.text(xk) + QStringLiteral(" X"));
    }
}

void DrawCycle::GetBalance()
{
    call(Protocol::balance(game(), StoredSettings::getString(kUname)), [this](const ServerReply &reply) {
        if (!reply.success())
            return;
        StoredSettings::setString(kBalance, reply.answer.text(QStringLiteral("balance")));
        balance->setText(QStringLiteral("Point: ") + StoredSettings::getString(kBalance));
    });
}

void DrawCycle::showAreas()
{
    timercanvas->show();
    gameidcanvas->show();
    resultcanvas->show();
}

void DrawCycle::GetWonAmount()
{
    call(Protocol::lastWon(game(), StoredSettings::getString(kUname), drawIdForWinnings()), [this](const ServerReply &reply) {
        if (reply.transferFailed) {
            qCWarning(lcDraw).noquote() << "winnings failed:" << reply.errorText;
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
