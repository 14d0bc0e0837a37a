// Entry point: starts the engine as far as it exists and exits.
#include <cstdio>

#include "game/start_up.h"
#include "platform/dvd/dvd.h"

int main(int argc, char** argv)
{
    const char* discRoot = nullptr;
    if (!findDiscRootOption(argc, argv, discRoot))
    {
        std::fprintf(stderr, "game: --disc needs a directory\n");
        return 2;
    }
    if (discRoot != nullptr && DVDSetDiscRoot(discRoot) == 0)
    {
        std::fprintf(stderr, "game: no disc directory \"%s\"\n", discRoot);
        return 1;
    }
    startUp(argc, argv);
    return 0;
}
