/*
 * Looks through the arguments from left to right, prints the answer to the first information
 * option found and leaves the exit to the caller.
 */
#include "shell/core/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace CommandLine {

const char *version()
{
    return MIRA_VERSION;
}

bool answerInfoOptions(int argc, char **argv, const About &about)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Only whole arguments match, so "-vh" is passed over like an unknown option.
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("%s %s\n", about.program, version());
            return true;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Laid out as help2man reads it: usage, description, options, then sections.
            std::printf("Usage: %s [options]\n%s\n\n"
                        "Options:\n"
                        "  -h, --help     Displays help on commandline options.\n"
                        "  -v, --version  Displays version information.\n"
                        "Every other argument is ignored.\n",
                        about.program, about.description);
            // Only files may be null; program and description are printed with %s and must be real
            // strings.
            if (about.files)
                std::printf("\nFiles:\n%s\n", about.files);
            return true;
        }
    }
    return false;
}

} // namespace CommandLine
