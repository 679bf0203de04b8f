// The program's command line: its own options, the viewer's words, and the usage errors. Pure
// functions, so that tests and the fuzzer feed them any words.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torvek::viewer {

enum class Mode { Window, Json, Text, Html, SaveMachine };

struct CommandLineOptions {
    bool help = false;
    bool version = false;
    Mode mode = Mode::Window;
    // The file of --text ("-": standard output), --html and --save-machine.
    std::string output;
    std::optional<std::string> machine;
};

// What the words after the program's name ask for, or the usage error they make (a message
// without the program's name, bad words quoted as short printable excerpts).
struct ParsedCommandLine {
    CommandLineOptions options;
    std::optional<std::string> error;
};

// Options begin with "--" (a value joined by "=" or in the next word) or are "-h" and "-V".
// The viewer's words ("-mult(X)", "-volt(V)", "-ghost", found in any letter case anywhere in a
// word, and a word in brackets right after one of them) are left to the viewer. Any other word,
// an unknown option, a mode or a file given twice is a usage error.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words);

// True for a word that holds one of the viewer's options.
bool IsViewerWord(const std::string& word);

// The --help text, every line within 80 columns.
void PrintHelp(std::ostream& out);

}  // namespace torvek::viewer
