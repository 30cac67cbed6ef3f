/*
 * Looks through the arguments after the program name and stops at "--", so a --help behind it
 * stays an ordinary argument.
 */
#include "ToolHelp.h"

#include <cstdio>
#include <cstring>

bool CToolHelp::asked(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

int CToolHelp::print(const char* usage)
{
    std::fputs(usage, stdout);
    std::fflush(stdout);
    return 0;
}
