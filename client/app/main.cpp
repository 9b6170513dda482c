/*
 * Hands the command line to Terminal::run and exits with its result.
 */
#include "core/Terminal.h"

int main(int argc, char **argv)
{
    return Terminal::run(argc, argv);
}
