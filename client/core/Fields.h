#pragma once
// The small view models a controller's named fields are made of. The QML layout binds
// to them; tests read them as a person reads the screen (timer()->text() == "01:15").
// In QML the button and the check box are ButtonField and CheckBoxField, beside Quick
// Controls' own Button and CheckBox.
#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// Colours of status texts. The controllers decide them (a label's `color`), so that a layout
// never tells a figure from a refusal by reading the text.
namespace StatusColor {
inline QColor figure() { return QColor(0xf5, 0xb8, 0x2e); }  // a price or an amount
inline QColor refused() { return QColor(0xe7, 0x4c, 0x3c); } // "Invalid", "Low balance", "Failed"
inline QColor done() { return QColor(0x2e, 0xcc, 0x71); }    // an operation the server confirmed
inline QColor pending() { return QColor(0xf5, 0xb8, 0x2e); }  // amber: an outcome still being found out
}

// A controller's list of fields (the strip's images, a wheel's pieces) as the layout reads
// it: typed, and read-only to QML. The list must live as long as its owner.
template<typename T>
QQmlListProperty<T> readOnlyList(const QObject *owner, const QList<T *> &list)
{
    return QQmlListProperty<T>(
        const_cast<QObject *>(owner), const_cast<QList<T *> *>(&list),
        [](QQmlListProperty<T> *p) -> qsizetype { return static_cast<QList<T *> *>(p->data)->size(); },
        [](QQmlListProperty<T> *p, qsizetype i) -> T * { return static_cast<QList<T *> *>(p->data)->at(i); });
}

// A text label.
class TextLabel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TextLabel(QObject *parent = nullptr, const QString &text = QString())
        : QObject(parent), m_text(text) {}
    QString text() const { return m_text; }
    void setText(const QString &t) { if (t != m_text || t.isNull() != m_text.isNull()) { m_text = t; emit textChanged(); } }
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { if (c != m_color) { m_color = c; emit colorChanged(); } }
signals:
    void textChanged();
    void colorChanged();
private:
    QString m_text;
    QColor m_color;
};

// A panel (window, notice, overlay, chip marker): shown or hidden.
class Panel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit Panel(QObject *parent = nullptr, bool shown = false) : QObject(parent), m_shown(shown) {}
    bool shown() const { return m_shown; }
    void setShown(bool s) { if (s != m_shown) { m_shown = s; emit shownChanged(); } }
    Q_INVOKABLE void show() { setShown(true); }
    Q_INVOKABLE void hide() { setShown(false); }
signals:
    void shownChanged();
private:
    bool m_shown;
};

// A button that can be made unusable.
class Button : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ButtonField)
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(bool interactable READ interactable WRITE setInteractable NOTIFY interactableChanged)
public:
    explicit Button(QObject *parent = nullptr, bool on = true) : QObject(parent), m_on(on) {}
    bool interactable() const { return m_on; }
    void setInteractable(bool on) { if (on != m_on) { m_on = on; emit interactableChanged(); } }
signals:
    void interactableChanged();
private:
    bool m_on;
};

// An image: which picture it shows (a name the layout maps to a drawing, e.g. "s5").
class ImageField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(QString picture READ picture WRITE setPicture NOTIFY pictureChanged)
public:
    explicit ImageField(QObject *parent = nullptr, const QString &p = QString()) : QObject(parent), m_picture(p) {}
    QString picture() const { return m_picture; }
    void setPicture(const QString &p) { if (p != m_picture) { m_picture = p; emit pictureChanged(); } }
signals:
    void pictureChanged();
private:
    QString m_picture;
};

// An input field the agent types into.
class InputField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit InputField(QObject *parent = nullptr) : QObject(parent) {}
    QString text() const { return m_text; }
    void setText(const QString &t) { if (t != m_text) { m_text = t; emit textChanged(); } }
signals:
    void textChanged();
private:
    QString m_text;
};

// A check box.
class CheckBox : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CheckBoxField)
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
public:
    explicit CheckBox(QObject *parent = nullptr, bool checked = false) : QObject(parent), m_checked(checked) {}
    bool checked() const { return m_checked; }
    void setChecked(bool c) { if (c != m_checked) { m_checked = c; emit checkedChanged(); } }
signals:
    void checkedChanged();
private:
    bool m_checked;
};

// A short sound clip. play() restarts it from the beginning when it is already playing.
// Counts its plays so that tests can tell how often it sounded without audio hardware.
class Sound : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller's field")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int playCount READ playCount NOTIFY playingChanged)
public:
    // source: a resource like "qrc:/assets/sounds/tick.wav"; loop: play until stopped.
    explicit Sound(QObject *parent = nullptr, const QString &source = QString(), bool loop = false);
    ~Sound() override;
    Q_INVOKABLE void play();
    Q_INVOKABLE void stop();
    bool playing() const { return m_playing; }
    int playCount() const { return m_playCount; }
    void setVolume(double v);
    // Sounds are off in tests and benchmarks unless asked for; the state still changes.
    static void setAudioEnabled(bool on);
    // The engine that makes the clip players (the window's); without one nothing sounds.
    static void setEngine(QQmlEngine *engine);
signals:
    void playingChanged();
private slots:
    void effectPlayingChanged();
private:
    void ensureEffect();
    QString m_source;
    bool m_loop;
    bool m_playing = false;
    int m_playCount = 0;
    double m_volume = 1.0;
    QObject *m_effect = nullptr; // a SoundEffect
};
