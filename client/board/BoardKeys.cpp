#include "board/BoardKeys.h"
#include "board/StakeBoard.h"
#include "core/Log.h"

#include <QVariantMap>

namespace {
// The character a key types into a position's keys: letters as capitals, digits from the
// main row or the keypad; none for any other key.
QChar typedChar(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(u'A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    return QChar();
}

QString what(const KeyBinding &b, const QList<int> &chips)
{
    switch (b.action) {
    case KeyAction::Chip:
        return b.chip >= 0 && b.chip < chips.size() ? QStringLiteral("Chip %1").arg(chips.at(b.chip)) : QString();
    case KeyAction::Buy: return QStringLiteral("BUY");
    case KeyAction::Clear: return QStringLiteral("Clear");
    case KeyAction::Double: return QStringLiteral("Double");
    case KeyAction::Repeat: return QStringLiteral("Repeat");
    case KeyAction::Reprint: return QStringLiteral("Reprint");
    case KeyAction::History: return QStringLiteral("History");
    case KeyAction::Lobby: return QStringLiteral("Back to the lobby");
    case KeyAction::Legend: return QStringLiteral("Show or hide these keys");
    case KeyAction::TakeBack: return QStringLiteral("Take back the last key typed of a card");
    }
    return QString();
}
} // namespace

BoardKeys::BoardKeys(StakeBoard *board)
    : QObject(board), m_board(board), m_legend(new Panel(this, false)), m_typed(new TextLabel(this, QString()))
{
}

void BoardKeys::setScreen(Button *betButton, Panel *historyWindow, Panel *cover)
{
    m_betButton = betButton;
    m_historyWindow = historyWindow;
    m_cover = cover;
}

QString BoardKeys::stakeHint() const { return m_board->definition().keyboard.stakeHint; }

QVariantList BoardKeys::legendRows() const
{
    // One row per operation: the keys that start it joined ("Enter or keypad Enter").
    QVariantList rows;
    QList<QPair<int, int>> seen; // action, chip
    const QList<int> chips = m_board->chipValues();
    for (const KeyBinding &b : m_board->definition().keyboard.bindings) {
        const QString text = what(b, chips);
        if (text.isEmpty())
            continue;
        const QPair<int, int> id(int(b.action), b.chip);
        const int at = int(seen.indexOf(id));
        if (at >= 0) {
            QVariantMap row = rows.at(at).toMap();
            row.insert(QStringLiteral("keys"), row.value(QStringLiteral("keys")).toString() + QStringLiteral(" or ") + b.name);
            rows[at] = row;
            continue;
        }
        seen.append(id);
        rows.append(QVariantMap{{QStringLiteral("keys"), b.name}, {QStringLiteral("what"), text}});
    }
    return rows;
}

bool BoardKeys::boardCovered() const { return m_cover && m_cover->shown(); }

bool BoardKeys::press(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // Keys held with Control, Alt or Meta belong to the system and the window.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const KeyBinding *binding = m_board->definition().keyboard.find(key);
    const QChar c = typedChar(key);
    bool typable = false;
    if (!binding && !c.isNull())
        for (const BoardPosition &p : m_board->table().positions)
            typable = typable || p.keys.contains(c);
    if (!binding && !typable)
        return false;
    // The history window is over the whole screen: its own keys are the ones that act.
    if (m_historyWindow && m_historyWindow->shown()) {
        m_typed->setText(QString());
        return false;
    }
    // A key held down repeats; it was one press.
    if (autoRepeat)
        return true;
    if (binding) {
        if (binding->action != KeyAction::TakeBack)
            m_typed->setText(QString());
        act(*binding);
        return true;
    }
    if (boardCovered())
        m_typed->setText(QString());
    else
        type(c);
    return true;
}

void BoardKeys::act(const KeyBinding &b)
{
    // History and the lobby are in the top bar, above whatever covers the board.
    if (b.action == KeyAction::History) {
        emit historyPressed();
        return;
    }
    if (b.action == KeyAction::Lobby) {
        emit lobbyPressed();
        return;
    }
    if (boardCovered())
        return;
    switch (b.action) {
    case KeyAction::Chip: {
        const QList<int> chips = m_board->chipValues();
        if (b.chip >= 0 && b.chip < chips.size())
            m_board->setchipvalue(chips.at(b.chip));
        break;
    }
    case KeyAction::Buy:
        // BUY is usable while the board has no purchase in flight and betting is open.
        if (m_board->BuyBtn()->interactable() && (!m_betButton || m_betButton->interactable()))
            m_board->BuyTicket();
        else
            qCInfo(lcBoard) << "BUY key: BUY is unusable now";
        break;
    case KeyAction::Clear: m_board->Clear(); break;
    case KeyAction::Double: m_board->Dubble(); break;
    case KeyAction::Repeat: m_board->Repeate(); break;
    case KeyAction::Reprint:
        if (m_board->RePrintBtn()->interactable())
            m_board->RePrint();
        break;
    case KeyAction::Legend: m_legend->setShown(!m_legend->shown()); break;
    case KeyAction::TakeBack: m_typed->setText(m_typed->text().chopped(qMin<qsizetype>(1, m_typed->text().size()))); break;
    case KeyAction::History:
    case KeyAction::Lobby: break;
    }
}

bool BoardKeys::matches(const QString &typed, QString *complete) const
{
    bool goesOn = false;
    for (const BoardPosition &p : m_board->table().positions) {
        if (p.keys.isEmpty())
            continue;
        if (p.keys == typed) {
            *complete = p.name;
            return true;
        }
        goesOn = goesOn || p.keys.startsWith(typed);
    }
    return goesOn;
}

void BoardKeys::type(QChar c)
{
    // A key that goes on from what was typed continues it; any other starts anew with it.
    QString typed = m_typed->text() + c;
    QString complete;
    if (!matches(typed, &complete)) {
        typed = QString(c);
        if (!matches(typed, &complete)) {
            m_typed->setText(QString());
            return;
        }
    }
    if (complete.isEmpty()) {
        m_typed->setText(typed);
        return;
    }
    m_typed->setText(QString());
    m_board->add(complete);
}
