#include "core/Scene.h"
#include "core/SceneCatalog.h"

// Placeholder until the 12-card controllers land.
Scene *SceneCatalog::makeCard12() { return new Scene(QStringLiteral("12Card")); }
