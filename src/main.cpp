/*
 * Hands the arguments to the application and returns its exit code.
 */
#include "app/QuilloMain.h"

int main(int argc, char **argv)
{
    return QuilloMain::run(argc, argv);
}
