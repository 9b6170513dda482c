/*
 * Builds the login and lobby scenes, each a new Scene with one controller created on it and
 * published under a role name.
 */
#include "core/Scene.h"
#include "scenes/SceneCatalog.h"
#include "login/Authentication.h"
#include "login/Menu.h"

Scene *SceneCatalog::makeLogin()
{
    auto *scene = new Scene(QStringLiteral("Login"));
    scene->setRole(QStringLiteral("auth"), new Authentication(scene));
    return scene;
}

Scene *SceneCatalog::makeMenu()
{
    auto *scene = new Scene(QStringLiteral("Menu"));
    scene->setRole(QStringLiteral("menu"), new Menu(scene));
    return scene;
}
