#pragma once
// The report's date range as the agent picks it: a from date and a to date, each either
// chosen or not. The QML date-range picker edits it; the report reads it.
#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DateRange : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a history controller's range")
    Q_PROPERTY(QDate from READ from NOTIFY changed)
    Q_PROPERTY(QDate to READ to NOTIFY changed)
    Q_PROPERTY(bool fromChosen READ fromChosen NOTIFY changed)
    Q_PROPERTY(bool toChosen READ toChosen NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)   // "yyyy-MM-dd" or ""
    Q_PROPERTY(QString toText READ toText NOTIFY changed)
public:
    explicit DateRange(QObject *parent = nullptr) : QObject(parent) {}

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    bool fromChosen() const { return m_from.isValid(); }
    bool toChosen() const { return m_to.isValid(); }
    bool complete() const { return fromChosen() && toChosen(); }
    QString fromText() const;
    QString toText() const;

    void setFrom(const QDate &d);
    void setTo(const QDate &d);
    // For the picker: month is 1-12. An impossible date leaves the range as it was.
    Q_INVOKABLE void chooseFrom(int year, int month, int day);
    Q_INVOKABLE void chooseTo(int year, int month, int day);
    // A tap on a day: the first tap picks the from date, the second the to date (swapped
    // when it lies before the from date), a third starts a new range.
    Q_INVOKABLE void pick(int year, int month, int day);
    Q_INVOKABLE void clearFrom() { setFrom(QDate()); }
    Q_INVOKABLE void clearTo() { setTo(QDate()); }
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool contains(int year, int month, int day) const;

signals:
    void changed();

private:
    QDate m_from;
    QDate m_to;
};
