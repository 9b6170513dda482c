#pragma once
// The keyboard of a bet board and of the draw screen around it, read from the game's key
// table (GameDefinition::keyboard) and its positions' keys: a key does what a click on its
// button does, through the same operation and its checks, and nothing where that button
// cannot be used right now. Positions are staked by typing their keys in a row ("K", "H");
// the keys typed so far show in `typed`. An auto-repeated key does nothing, so a key held
// down is one press. Its scene hands it the screen's bet button, history window and
// loading overlay (GameScene); a board without a screen has only its own keys.
#include "core/Fields.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class StakeBoard;
struct KeyBinding;

class BoardKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of a board")
    // The list of keys the agent shows and hides (F12).
    Q_PROPERTY(Panel *legend READ legend CONSTANT)
    // The keys typed so far of a position ("K"), "" when none.
    Q_PROPERTY(TextLabel *typed READ typed CONSTANT)
    // The legend's rows, {keys: "F1", what: "Chip 5"}, in the table's order.
    Q_PROPERTY(QVariantList legendRows READ legendRows CONSTANT)
    // How the positions are typed.
    Q_PROPERTY(QString stakeHint READ stakeHint CONSTANT)
public:
    explicit BoardKeys(StakeBoard *board);

    // The screen the board is on: BUY needs its bet button too (betting closes before each
    // draw); while its history window is shown it covers the screen and no key acts; while
    // its loading overlay is shown it covers the board and only History and the lobby act.
    void setScreen(Button *betButton, Panel *historyWindow, Panel *cover);

    Panel *legend() const { return m_legend; }
    TextLabel *typed() const { return m_typed; }
    QVariantList legendRows() const;
    QString stakeHint() const;

    // A key pressed on the screen. True when it is one of the screen's keys (whether or not
    // its operation could act), false to let it go on.
    bool press(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

signals:
    void historyPressed();
    void lobbyPressed();

private:
    void act(const KeyBinding &binding);
    // One typed character of a position's keys: a position whose keys are now complete is
    // staked, one whose keys go on so waits for the next.
    void type(QChar c);
    // Whether some position's keys are or begin with `typed`; complete names the position
    // whose keys it is.
    bool matches(const QString &typed, QString *complete) const;
    bool boardCovered() const;

    StakeBoard *m_board;
    QPointer<Button> m_betButton;
    QPointer<Panel> m_historyWindow;
    QPointer<Panel> m_cover;
    Panel *m_legend;
    TextLabel *m_typed;
};
