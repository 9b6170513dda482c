/*
 * Edits two dates in which an invalid QDate means "not chosen", and emits changed so that bindings
 * read them again. The setters and clear stay silent when nothing changes. The choose methods and
 * pick drop impossible dates before they touch the range.
 */
#include "history/DateRange.h"
#include "core/TimeText.h"

QString DateRange::fromText() const { return m_from.isValid() ? TimeText::isoDate(m_from) : QString(); }
QString DateRange::toText() const { return m_to.isValid() ? TimeText::isoDate(m_to) : QString(); }

void DateRange::setFrom(const QDate &d)
{
    if (d == m_from)
        return;
    m_from = d;
    emit changed();
}

void DateRange::setTo(const QDate &d)
{
    if (d == m_to)
        return;
    m_to = d;
    emit changed();
}

void DateRange::chooseFrom(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (d.isValid())
        setFrom(d);
}

void DateRange::chooseTo(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (d.isValid())
        setTo(d);
}

void DateRange::pick(int year, int month, int day)
{
    const QDate d(year, month, day);
    if (!d.isValid())
        return;
    // With only the 10th chosen, a tap on the 3rd gives 3rd to 10th, and a second tap on the 10th
    // gives a one-day range.
    if (!m_from.isValid() || m_to.isValid()) {
        m_from = d;
        m_to = QDate();
    } else if (d < m_from) {
        m_to = m_from;
        m_from = d;
    } else {
        m_to = d;
    }
    emit changed();
}

void DateRange::clear()
{
    if (!m_from.isValid() && !m_to.isValid())
        return;
    m_from = QDate();
    m_to = QDate();
    emit changed();
}

bool DateRange::contains(int year, int month, int day) const
{
    const QDate d(year, month, day);
    if (!d.isValid() || !m_from.isValid())
        return false;
    if (!m_to.isValid())
        return d == m_from;
    return d >= m_from && d <= m_to;
}
