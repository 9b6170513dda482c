#pragma once
// One piece of a wheel ring: what it shows (icon, label, amount), the value it stands for
// (Amount) and where the set-up placed it. The angles are the wheel's convention
// (degrees, counter-clockwise positive, 0 at the indicator); the QML view reads them.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class WheelPiece : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of a wheel")
    Q_PROPERTY(QString Icon MEMBER Icon NOTIFY changed)
    Q_PROPERTY(QString Label MEMBER Label NOTIFY changed)
    Q_PROPERTY(int Amount MEMBER Amount NOTIFY changed)
    Q_PROPERTY(bool Underlined MEMBER Underlined NOTIFY changed)
    Q_PROPERTY(double Chance MEMBER Chance NOTIFY changed)
    Q_PROPERTY(int Index MEMBER Index NOTIFY changed)
    Q_PROPERTY(double angle READ angle NOTIFY changed)
    Q_PROPERTY(double lineAngle READ lineAngle NOTIFY changed)
public:
    explicit WheelPiece(QObject *parent = nullptr) : QObject(parent) {}
    WheelPiece(const QString &icon, const QString &label, int amount, QObject *parent = nullptr)
        : QObject(parent), Icon(icon), Label(label), Amount(amount) {}

    QString Icon;        // picture name drawn on the piece
    QString Label;       // text drawn on the piece (the Number screen's result text)
    int Amount = 0;      // the value the screen passes to the wheel for this piece
    bool Underlined = false; // the label is underlined (a 6 and a 9, so that neither reads as the other)
    double Chance = 100; // weight; only summed and checked at set-up
    int Index = 0;       // position in its ring
    double _weight = 0;  // running sum of the chances up to this piece

    // Where the drawing put the piece's body and the separator line that follows it.
    double angle() const { return m_angle; }
    double lineAngle() const { return m_lineAngle; }
    void place(double angle, double lineAngle)
    {
        m_angle = angle;
        m_lineAngle = lineAngle;
        emit changed();
    }

signals:
    void changed();

private:
    double m_angle = 0;
    double m_lineAngle = 0;
};
