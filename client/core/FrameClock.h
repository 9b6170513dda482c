#pragma once
// The one frame clock. Everything that happens "every frame" (countdowns, marks, the clock
// label, the wheel's turn) runs from its frame() signal. The app drives it from a precise
// timer near the display rate; tests drive it by hand with advance(), so a countdown or a
// whole spin is replayed exactly without sleeping.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// In QML the singleton Frames.
class FrameClock : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Frames)
    QML_SINGLETON
public:
    static FrameClock *instance();
    static FrameClock *create(QQmlEngine *, QJSEngine *);

    // Real time: a frame every intervalMs, the frame time measured between ticks.
    void startRealTime(int intervalMs = 16);
    void stop();
    bool running() const { return m_timer.isActive(); }

    // Runs one frame of dt seconds.
    void advance(double dt);

    // Mouse buttons that went down since the last frame; read during frame(), cleared after it.
    Q_INVOKABLE void notePress(int qtMouseButton);
    bool leftDown() const { return m_left; }
    bool rightDown() const { return m_right; }
    bool middleDown() const { return m_middle; }

    quint64 frameCount() const { return m_frames; }
    // The frame time run so far, in seconds: "now" for whatever is timed by frames.
    double seconds() const { return m_seconds; }

signals:
    void frame(double dt);

private:
    FrameClock();
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_left = false, m_right = false, m_middle = false;
    quint64 m_frames = 0;
    double m_seconds = 0;
};
