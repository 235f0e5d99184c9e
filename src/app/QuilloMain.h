#pragma once

// The program's entry: sets up the application and runs its event loop.
struct QuilloMain {
    static int run(int argc, char **argv);
};
