/*
 * Gives the layout named handles on a generic stake board: stakes, labels and markers are read
 * through fixed table indexes, while clicks go to StakeBoard by position name. A click travels
 * through add, remove or addGroup, which change the BetPosition objects; their change signals come
 * back as stakesChanged, and bound stake properties are then read again. No stake is kept here, so
 * the positions of the base class remain the single source. Indexes, names and group names all
 * have to agree with the board table.
 */
#pragma once
// The 12-card bet board: stakes on the twelve face cards, bought as a "12card" ticket.
// Each card has its stake (sj_chip_point), the label showing it (sj_chip_text) and its
// chip marker (sj_chip); the operations are those the layout binds to the cards and buttons.
#include "board/StakeBoard.h"

#include <QDateTime>

class Card12ButtonController : public StakeBoard
{
    Q_OBJECT
    Q_PROPERTY(int sj_chip_point READ sj_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *sj_chip_text READ sj_chip_text CONSTANT)
    Q_PROPERTY(Panel *sj_chip READ sj_chip CONSTANT)
    Q_PROPERTY(int sq_chip_point READ sq_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *sq_chip_text READ sq_chip_text CONSTANT)
    Q_PROPERTY(Panel *sq_chip READ sq_chip CONSTANT)
    Q_PROPERTY(int sk_chip_point READ sk_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *sk_chip_text READ sk_chip_text CONSTANT)
    Q_PROPERTY(Panel *sk_chip READ sk_chip CONSTANT)
    Q_PROPERTY(int dj_chip_point READ dj_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *dj_chip_text READ dj_chip_text CONSTANT)
    Q_PROPERTY(Panel *dj_chip READ dj_chip CONSTANT)
    Q_PROPERTY(int dq_chip_point READ dq_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *dq_chip_text READ dq_chip_text CONSTANT)
    Q_PROPERTY(Panel *dq_chip READ dq_chip CONSTANT)
    Q_PROPERTY(int dk_chip_point READ dk_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *dk_chip_text READ dk_chip_text CONSTANT)
    Q_PROPERTY(Panel *dk_chip READ dk_chip CONSTANT)
    Q_PROPERTY(int cj_chip_point READ cj_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *cj_chip_text READ cj_chip_text CONSTANT)
    Q_PROPERTY(Panel *cj_chip READ cj_chip CONSTANT)
    Q_PROPERTY(int cq_chip_point READ cq_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *cq_chip_text READ cq_chip_text CONSTANT)
    Q_PROPERTY(Panel *cq_chip READ cq_chip CONSTANT)
    Q_PROPERTY(int ck_chip_point READ ck_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *ck_chip_text READ ck_chip_text CONSTANT)
    Q_PROPERTY(Panel *ck_chip READ ck_chip CONSTANT)
    Q_PROPERTY(int hj_chip_point READ hj_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *hj_chip_text READ hj_chip_text CONSTANT)
    Q_PROPERTY(Panel *hj_chip READ hj_chip CONSTANT)
    Q_PROPERTY(int hq_chip_point READ hq_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *hq_chip_text READ hq_chip_text CONSTANT)
    Q_PROPERTY(Panel *hq_chip READ hq_chip CONSTANT)
    Q_PROPERTY(int hk_chip_point READ hk_chip_point NOTIFY stakesChanged)
    Q_PROPERTY(TextLabel *hk_chip_text READ hk_chip_text CONSTANT)
    Q_PROPERTY(Panel *hk_chip READ hk_chip CONSTANT)
public:
    // The draw label may be null; a purchase snapshot then carries an empty game id until
    // setGameidText supplies a label.
    explicit Card12ButtonController(Scene *scene, TextLabel *gameidText = nullptr);

    // Index 0 has to be the table's sj entry, since the numbers below follow its order: j, q and k
    // for each of s, d, c and h. For example, cq is 2 * 3 + 1 = 7. Reordering the table without
    // these numbers would show one card's stake on another.
    int sj_chip_point() const { return at(0)->point(); }
    // Label and marker objects stay the same while their contents change, hence CONSTANT in their
    // properties; only the stake number needs a notify signal.
    TextLabel *sj_chip_text() const { return at(0)->text(); }
    Panel *sj_chip() const { return at(0)->chip(); }
    int sq_chip_point() const { return at(1)->point(); }
    TextLabel *sq_chip_text() const { return at(1)->text(); }
    Panel *sq_chip() const { return at(1)->chip(); }
    int sk_chip_point() const { return at(2)->point(); }
    TextLabel *sk_chip_text() const { return at(2)->text(); }
    Panel *sk_chip() const { return at(2)->chip(); }
    int dj_chip_point() const { return at(3)->point(); }
    TextLabel *dj_chip_text() const { return at(3)->text(); }
    Panel *dj_chip() const { return at(3)->chip(); }
    int dq_chip_point() const { return at(4)->point(); }
    TextLabel *dq_chip_text() const { return at(4)->text(); }
    Panel *dq_chip() const { return at(4)->chip(); }
    int dk_chip_point() const { return at(5)->point(); }
    TextLabel *dk_chip_text() const { return at(5)->text(); }
    Panel *dk_chip() const { return at(5)->chip(); }
    int cj_chip_point() const { return at(6)->point(); }
    TextLabel *cj_chip_text() const { return at(6)->text(); }
    Panel *cj_chip() const { return at(6)->chip(); }
    int cq_chip_point() const { return at(7)->point(); }
    TextLabel *cq_chip_text() const { return at(7)->text(); }
    Panel *cq_chip() const { return at(7)->chip(); }
    int ck_chip_point() const { return at(8)->point(); }
    TextLabel *ck_chip_text() const { return at(8)->text(); }
    Panel *ck_chip() const { return at(8)->chip(); }
    int hj_chip_point() const { return at(9)->point(); }
    TextLabel *hj_chip_text() const { return at(9)->text(); }
    Panel *hj_chip() const { return at(9)->chip(); }
    int hq_chip_point() const { return at(10)->point(); }
    TextLabel *hq_chip_text() const { return at(10)->text(); }
    Panel *hq_chip() const { return at(10)->chip(); }
    int hk_chip_point() const { return at(11)->point(); }
    TextLabel *hk_chip_text() const { return at(11)->text(); }
    Panel *hk_chip() const { return at(11)->chip(); }

    // Goes by name, not index: add looks up "sj" and puts one chip of the current value on it, so
    // 5 staked with a chip of 10 becomes 15. A name missing from the table makes the click do
    // nothing.
    Q_INVOKABLE void SJCardClick() { add(QStringLiteral("sj")); }
    // Acts only in a frame in which FrameClock reports the right button down; called at another
    // time, remove returns at once and the stake stays.
    Q_INVOKABLE void SJCardRightClick() { remove(QStringLiteral("sj")); }
    Q_INVOKABLE void SQCardClick() { add(QStringLiteral("sq")); }
    Q_INVOKABLE void SQCardRightClick() { remove(QStringLiteral("sq")); }
    Q_INVOKABLE void SKCardClick() { add(QStringLiteral("sk")); }
    Q_INVOKABLE void SKCardRightClick() { remove(QStringLiteral("sk")); }
    Q_INVOKABLE void DJCardClick() { add(QStringLiteral("dj")); }
    Q_INVOKABLE void DJCardRightClick() { remove(QStringLiteral("dj")); }
    Q_INVOKABLE void DQCardClick() { add(QStringLiteral("dq")); }
    Q_INVOKABLE void DQCardRightClick() { remove(QStringLiteral("dq")); }
    Q_INVOKABLE void DKCardClick() { add(QStringLiteral("dk")); }
    Q_INVOKABLE void DKCardRightClick() { remove(QStringLiteral("dk")); }
    Q_INVOKABLE void CJCardClick() { add(QStringLiteral("cj")); }
    Q_INVOKABLE void CJCardRightClick() { remove(QStringLiteral("cj")); }
    Q_INVOKABLE void CQCardClick() { add(QStringLiteral("cq")); }
    Q_INVOKABLE void CQCardRightClick() { remove(QStringLiteral("cq")); }
    Q_INVOKABLE void CKCardClick() { add(QStringLiteral("ck")); }
    Q_INVOKABLE void CKCardRightClick() { remove(QStringLiteral("ck")); }
    Q_INVOKABLE void HJCardClick() { add(QStringLiteral("hj")); }
    Q_INVOKABLE void HJCardRightClick() { remove(QStringLiteral("hj")); }
    Q_INVOKABLE void HQCardClick() { add(QStringLiteral("hq")); }
    Q_INVOKABLE void HQCardRightClick() { remove(QStringLiteral("hq")); }
    Q_INVOKABLE void HKCardClick() { add(QStringLiteral("hk")); }
    Q_INVOKABLE void HKCardRightClick() { remove(QStringLiteral("hk")); }

    // The text is the group's key in the board table and must match it letter for letter; an
    // unknown key changes nothing. Either the whole group gets its chip or, where a stake or the
    // price would pass the limit, none of it does.
    Q_INVOKABLE void AllKings() { addGroup(QStringLiteral("AllKings")); }
    Q_INVOKABLE void AllQueens() { addGroup(QStringLiteral("AllQueens")); }
    Q_INVOKABLE void AllJocky() { addGroup(QStringLiteral("AllJocky")); }
    Q_INVOKABLE void AllSpread() { addGroup(QStringLiteral("AllSpread")); }
    Q_INVOKABLE void AllDiamond() { addGroup(QStringLiteral("AllDiamond")); }
    Q_INVOKABLE void AllClubs() { addGroup(QStringLiteral("AllClubs")); }
    Q_INVOKABLE void AllHearts() { addGroup(QStringLiteral("AllHearts")); }

    // Static, so it can be called without a board; the conversion itself is in TimeText.
    static QDateTime UnixTimeStampToDateTime(long unixTimeStamp);

signals:
    // One signal serves all twelve stakes, so a change to one card makes bindings on the other
    // eleven read again, and a listener is not told which card moved.
    void stakesChanged();

private:
    // The getters use the result unchecked, so their constants 0 to 11 need twelve positions in
    // the table.
    BetPosition *at(int i) const { return positionAt(i); }
};
