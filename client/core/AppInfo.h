#pragma once
// What the screens show about the program itself (the singleton AppInfo in QML).
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    using QObject::QObject;
    static QString version() { return QStringLiteral(TERMINAL_VERSION_TEXT); }
};
