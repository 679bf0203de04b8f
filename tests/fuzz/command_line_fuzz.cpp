// The program's command line is the user's: any words, any bytes. Whatever they are, the parse
// gives options or one usage error; the error quotes bad words as short printable excerpts, and a
// mode that writes a file always has one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvek::viewer;
    // Words are separated by NUL bytes, as the system hands them to a program.
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    const ParsedCommandLine parsed = ParseCommandLine(words);
    if (parsed.error) {
        // A message, an option's name and an excerpt of at most 60 columns (4 bytes each at most).
        if (parsed.error->empty() || parsed.error->size() > 320) __builtin_trap();
        for (char c : *parsed.error) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F) __builtin_trap();
        }
        return 0;
    }
    const CommandLineOptions& o = parsed.options;
    if (o.mode != Mode::Window && o.output.empty()) __builtin_trap();
    if (o.machine && o.machine->empty()) __builtin_trap();
    return 0;
}
