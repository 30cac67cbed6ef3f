#pragma once

// --help for the project's command-line tools, answered before anything else
// starts (a display, a virtual NC, a server), so that asking how to use a tool
// never does what the tool does.
class CToolHelp final {
public:
    // True when an argument before "--" is --help or -h.
    static bool asked(int argc, char* argv[]);
    // Prints the usage text on standard output; returns the exit code 0.
    static int print(const char* usage);
};
