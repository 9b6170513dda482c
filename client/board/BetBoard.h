#pragma once
// What every bet board offers its draw screen: the draw moment clears it.
#include "core/Controller.h"

#include <QtQml/qqmlregistration.h>

class BetBoard : public Controller
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Controller::Controller;
    Q_INVOKABLE virtual void Clear() = 0;
};
