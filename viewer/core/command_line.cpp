#include "viewer/core/command_line.h"

#include <string_view>

#include "platform/printable.h"

namespace torvek::viewer {

namespace {

enum class Arg { None, Optional, Required };

struct OptionSpec {
    const char* name;
    const char* shortName;  // "" for none
    Arg arg;
    const char* argName;
    Mode mode;  // Mode::Window: not a mode
    const char* help;
};

// The program's own options.
constexpr OptionSpec kOptions[] = {
    // name, short, argument, argument name, mode, help
    {"--help", "-h", Arg::None, "", Mode::Window, "show this help and exit"},
    {"--version", "-V", Arg::None, "", Mode::Window,
     "print the program's name and version and exit"},
    {"--json", "", Arg::None, "", Mode::Json,
     "print every record of the probe library as one JSON object"},
    {"--text", "", Arg::Optional, "[FILE]", Mode::Text,
     "write the text report (the Output.txt of Save Text Output) to FILE, or to standard output "
     "without FILE or with -"},
    {"--html", "", Arg::Required, "FILE", Mode::Html,
     "write the HTML report with all four sections to FILE; no window opens"},
    {"--machine", "", Arg::Required, "FILE", Mode::Window,
     "describe the machine in FILE instead of this one: a machine profile, or a dump of cpuid -r, "
     "cpuid_tool, InstLatx64 or libcpuid"},
    {"--save-machine", "", Arg::Required, "FILE", Mode::SaveMachine,
     "write a machine profile of this machine to FILE, for --machine"},
};

struct ViewerSpec {
    const char* name;
    const char* help;
};

// The viewer's options, listed by --help.
constexpr ViewerSpec kViewerOptions[] = {
    {"-mult(X)", "AMD K7/K8 with frequency control: set the multiplier X (such as 12.5)"},
    {"-volt(V)",
     "AMD K7/K8 with frequency control: set the core voltage V in volts (such as "
     "1.475)"},
    {"-ghost", "end right after start, before any window is shown"},
};

constexpr size_t kWidth = 80;
constexpr size_t kTextColumn = 24;

std::string Quoted(std::string_view word) {
    return "\"" + platform::Excerpt(word) + "\"";
}

// Writes head, then text from kTextColumn on, broken at blanks so that no line passes kWidth.
void HelpEntry(std::ostream& out, std::string head, std::string_view text) {
    if (head.size() + 2 > kTextColumn) {
        out << head << '\n';
        head.clear();
    }
    head.resize(kTextColumn, ' ');
    std::string line = head;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        if (line.size() > kTextColumn && line.size() + 1 + word.size() > kWidth - 1) {
            out << line << '\n';
            line = std::string(kTextColumn, ' ');
        }
        if (line.size() > kTextColumn) line += ' ';
        line += word;
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    out << line << '\n';
}

void HelpParagraph(std::ostream& out, std::string_view text) {
    std::string line;
    while (!text.empty()) {
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        if (!line.empty() && line.size() + 1 + word.size() > kWidth - 1) {
            out << line << '\n';
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    out << line << '\n';
}

}  // namespace

bool IsViewerWord(const std::string& word) {
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* option : {"-mult", "-volt", "-ghost"}) {
        if (lower.find(option) != std::string::npos) return true;
    }
    return false;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& words) {
    ParsedCommandLine parsed;
    CommandLineOptions& opts = parsed.options;
    auto fail = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    bool afterDashes = false;      // "--" ends the options
    bool afterViewerWord = false;  // "-mult (12)": the bracket is the viewer's too
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!afterDashes && word == "--") {
            afterDashes = true;
            afterViewerWord = false;
            continue;
        }
        const std::string_view text = word;
        const OptionSpec* spec = nullptr;
        std::optional<std::string> value;
        if (!afterDashes && text.starts_with("--")) {
            const size_t eq = text.find('=');
            const std::string_view name = text.substr(0, eq);
            if (eq != std::string_view::npos) value = std::string(text.substr(eq + 1));
            for (const OptionSpec& o : kOptions) {
                if (name == o.name) spec = &o;
            }
        } else if (!afterDashes) {
            for (const OptionSpec& o : kOptions) {
                if (*o.shortName != '\0' && text == o.shortName) spec = &o;
            }
        }
        if (spec == nullptr) {
            const bool bracket = afterViewerWord && text.starts_with("(");
            afterViewerWord = IsViewerWord(word);
            if (afterViewerWord || bracket) continue;
            if (!afterDashes && text.starts_with("-") && text.size() > 1) {
                return fail("unknown option " + Quoted(text.substr(0, text.find('='))));
            }
            return fail("unexpected argument " + Quoted(text));
        }
        afterViewerWord = false;
        const std::string name = spec->name;
        if (spec->arg == Arg::None && value) return fail(name + " takes no value");
        if (spec->arg == Arg::Required && !value) {
            if (i + 1 >= words.size()) return fail(name + " needs a " + spec->argName);
            value = words[++i];
        }
        if (spec->arg == Arg::Optional && !value && i + 1 < words.size() &&
            (!words[i + 1].starts_with("-") || words[i + 1] == "-")) {
            value = words[++i];
        }
        if (spec->arg == Arg::Required && value->empty()) {
            return fail(name + " needs a " + spec->argName);
        }
        if (name == "--help") opts.help = true;
        if (name == "--version") opts.version = true;
        if (name == "--machine") {
            if (opts.machine) return fail("--machine given twice");
            opts.machine = *value;
        }
        if (spec->mode != Mode::Window) {
            if (opts.mode == spec->mode) return fail(name + " given twice");
            if (opts.mode != Mode::Window) {
                return fail("choose one of --json, --text, --html and --save-machine");
            }
            opts.mode = spec->mode;
            opts.output = value.value_or("-");
            if (opts.output.empty()) opts.output = "-";
        }
    }
    return parsed;
}

void PrintHelp(std::ostream& out) {
    out << "Usage: torvek [OPTION]... [-mult(X)] [-volt(V)] [-ghost]\n"
           "Identifies the processor and shows it in a window, or writes a report.\n\n";
    for (const OptionSpec& o : kOptions) {
        std::string head = "  ";
        head += *o.shortName != '\0' ? std::string(o.shortName) + ", " : std::string("    ");
        head += o.name;
        if (*o.argName != '\0') head += std::string(" ") + o.argName;
        HelpEntry(out, head, o.help);
    }
    out << "\nViewer options (any letter case, anywhere in the command line):\n";
    for (const ViewerSpec& o : kViewerOptions) HelpEntry(out, std::string("  ") + o.name, o.help);
    out << '\n';
    HelpParagraph(out,
                  "TORVEK_MACHINE=FILE in the environment describes the machine in FILE, as "
                  "--machine does.");
    HelpParagraph(out,
                  "Exit status: 0 on success; 1 when the probe library cannot be used, no window "
                  "can be shown or a file cannot be written; 2 on a usage or input error.");
    out << "Full documentation: man torvek\n";
}

}  // namespace torvek::viewer
