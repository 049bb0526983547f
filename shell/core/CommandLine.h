#pragma once

// The options a Linux user expects of every program, answered before any window
// or display is needed: --help (-h) prints what the program is and does, --version
// (-v) its name and version; either exits with 0. Every other argument is ignored,
// as the programs always have.
namespace CommandLine {

struct About
{
    const char *program;     // "Miradesk"
    const char *description; // paragraphs after the usage line
    const char *files;       // the files it reads and writes, or nullptr
};

// The version of the build, "0.1".
const char *version();

// Handles --help and --version (the first one given wins). Returns true when one
// was answered and the caller should exit with 0.
bool answerInfoOptions(int argc, char **argv, const About &about);

} // namespace CommandLine
