/*
 * Starts the terminal by handing Terminal::run the command line and SceneCatalog::registerAll.
 */
#include "core/Terminal.h"
#include "scenes/SceneCatalog.h"

int main(int argc, char **argv)
{
    return Terminal::run(argc, argv, &SceneCatalog::registerAll);
}
