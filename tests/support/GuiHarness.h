#pragma once
// The real window for GUI tests: the terminal's QML engine and Main.qml, run offscreen (or
// under Xvfb), with the scene manager driving it. Screenshots go to
// <build>/screenshots/<name>.png.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <memory>

class GuiHarness
{
public:
    GuiHarness();   // registers the scenes and loads Main.qml
    ~GuiHarness();
    bool ok() const { return m_window != nullptr; }
    QQuickWindow *window() const { return m_window; }

    // Loads a scene and waits until its layout is shown.
    bool load(const QString &sceneName);
    // The first item whose objectName or Accessible.name is name (nullptr if none).
    QQuickItem *item(const QString &name) const;
    // Saves a screenshot; returns its path (empty on failure).
    QString screenshot(const QString &name) const;
    static QString screenshotDir();
    // Warnings and errors the QML layouts printed (bindings to missing properties, type
    // errors); a test that loads a screen expects none.
    static QStringList qmlWarnings();
    static void clearQmlWarnings();

    // Clicks the centre of an item with the left (or another) mouse button.
    bool click(const QString &name, Qt::MouseButton button = Qt::LeftButton) const;

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
