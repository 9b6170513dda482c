#include "core/Scene.h"
#include "core/SceneCatalog.h"

// Placeholder until the login controllers land.
Scene *SceneCatalog::makeLogin() { return new Scene(QStringLiteral("Login")); }
Scene *SceneCatalog::makeMenu() { return new Scene(QStringLiteral("Menu")); }
