#pragma once
// The named members of a bet board, generated from the board's lists so that no position
// is written out by hand. A board's position list (in its game's file under games/) has one
// entry per position, in canonical order:
//
//     X(member, name, click, rightClick, requestNumber)
//
//   member        prefix of the three members of the position: sj_ gives sj_chip_point,
//                 sj_chip_text and sj_chip; s1 gives s1chip_point, s1chip_text and s1chip
//   name          the position's name ("sj", "s1"), as board.add(name) takes it
//   click         the add operation bound to a click on the card (SJCardClick)
//   rightClick    the removal bound to the right button on the card (SJCardRightClick)
//   requestNumber the "no" parameter its stake is sent under
//
// and its group lists one entry per group button, G(operation, positions...). A board class
// derived from StakeBoard expands them inside its declaration:
//
//     CARD12_BOARD_POSITIONS(BOARD_POSITION_PROPERTIES)   // before public:
//     public:
//     CARD12_BOARD_POSITIONS(BOARD_POSITION_MEMBERS)
//     CARD12_BOARD_GROUPS(BOARD_GROUP_MEMBERS)
//
// and the game's definition expands the same lists into its board table with
// BOARD_POSITION_ENTRY and BOARD_GROUP_ENTRY (core/tables/GameDefinition.h).

// Stake, label and marker of one position, for the layout and the tests.
#define BOARD_POSITION_PROPERTIES(member, name, click, rightClick, requestNumber)                 \
    Q_PROPERTY(int member##chip_point READ member##chip_point NOTIFY stakesChanged)                         \
    Q_PROPERTY(TextLabel *member##chip_text READ member##chip_text CONSTANT)                                \
    Q_PROPERTY(Panel *member##chip READ member##chip CONSTANT)

#define BOARD_POSITION_MEMBERS(member, name, click, rightClick, requestNumber)                    \
    int member##chip_point() const { return named(#name)->point(); }                                       \
    TextLabel *member##chip_text() const { return named(#name)->text(); }                                  \
    Panel *member##chip() const { return named(#name)->chip(); }                                           \
    Q_INVOKABLE void click() { add(QStringLiteral(#name)); }                                               \
    Q_INVOKABLE void rightClick() { remove(QStringLiteral(#name)); }

// A group button: adds a chip on every position of the group.
#define BOARD_GROUP_MEMBERS(operation, ...) Q_INVOKABLE void operation() { addGroup(QStringLiteral(#operation)); }

// A row removal button: takes a chip off every position of the row (see StakeBoard::removeRow).
#define BOARD_ROW_REMOVAL_MEMBERS(operation, ...) Q_INVOKABLE void operation() { removeRow(QStringLiteral(#operation)); }

