// torvek: the viewer program and its command-line modes.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/machine_capture.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/profile_writer.h"
#include "viewer/core/app.h"
#include "viewer/core/html_mode.h"
#include "viewer/core/json_report.h"
#include "viewer/core/library.h"

namespace {

#define TORVEK_STR2(x) #x
#define TORVEK_STR(x) TORVEK_STR2(x)
constexpr const char* kVersion = TORVEK_STR(TORVEK_VERSION_MAJOR) "." TORVEK_STR(
    TORVEK_VERSION_MINOR) "." TORVEK_STR(TORVEK_VERSION_PATCH);

enum class Arg { None, Optional, Required };

struct OptionSpec {
    const char* name;
    Arg arg;
    const char* argName;
    const char* help;
};

// The program's own options. The viewer's options (-mult, -volt, -ghost) are found by the viewer
// anywhere in the command line; they and any other words not starting with "--" are left alone.
constexpr OptionSpec kOptions[] = {
    {"--help", Arg::None, "", "show this help and exit"},
    {"--version", Arg::None, "", "print the program's name and version and exit"},
    {"--json", Arg::None, "", "print every record of the probe library as one JSON object"},
    {"--text", Arg::Optional, "[FILE]",
     "write the text report (Output.txt) to FILE or to standard output"},
    {"--html", Arg::Required, "FILE",
     "write the HTML report (all four sections) to FILE; no window opens"},
    {"--machine", Arg::Required, "FILE",
     "describe the machine in FILE (a machine profile, or a dump of cpuid -r, "
     "cpuid_tool, InstLatx64 or libcpuid)"},
    {"--save-machine", Arg::Required, "FILE",
     "write a machine profile of this machine to FILE, for --machine"},
};

// The viewer's own options, listed by --help.
constexpr OptionSpec kViewerOptions[] = {
    {"-mult(X)", Arg::None, "",
     "AMD K7/K8 with frequency control: set the multiplier X (such as 12.5)"},
    {"-volt(V)", Arg::None, "",
     "AMD K7/K8 with frequency control: set the core voltage V in volts (such as 1.475)"},
    {"-ghost", Arg::None, "", "end right after start, before any window is shown"},
};

struct Options {
    bool help = false;
    bool version = false;
    bool json = false;
    bool text = false;
    std::string textFile;  // empty: standard output
    std::optional<std::string> machine;
    std::optional<std::string> saveMachine;
    std::optional<std::string> html;
};

struct UsageError {
    std::string message;
};

void PrintHelp(std::ostream& out) {
    out << "Usage: torvek [OPTION]...\n"
           "Identifies the processor and shows it in a window, or writes a report.\n\n";
    auto line = [&out](const OptionSpec& o) {
        std::string head = std::string("  ") + o.name;
        if (*o.argName) head += std::string(" ") + o.argName;
        if (head.size() < 24)
            head.resize(24, ' ');
        else
            head += "  ";
        out << head << o.help << '\n';
    };
    for (const OptionSpec& o : kOptions) line(o);
    out << "\nViewer options (any letter case, anywhere in the command line):\n";
    for (const OptionSpec& o : kViewerOptions) line(o);
    out << "\nExit status: 0 on success, 1 when the probe library cannot be used, 2 on a usage or "
           "input error.\n";
}

// The viewer finds its options in any letter case anywhere in the command line, so a word that
// holds one is the viewer's even when it starts with two hyphens.
bool HasViewerOption(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* option : {"-mult", "-volt", "-ghost"}) {
        if (lower.find(option) != std::string::npos) return true;
    }
    return false;
}

Options ParseOptions(int argc, char** argv) {
    Options opts;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg.substr(0, 2) != "--") continue;  // the viewer's words
        const size_t eq = arg.find('=');
        const std::string name(arg.substr(0, eq));
        std::optional<std::string> value;
        if (eq != std::string_view::npos) value = std::string(arg.substr(eq + 1));
        const OptionSpec* entry = nullptr;
        for (const OptionSpec& o : kOptions) {
            if (name == o.name) entry = &o;
        }
        if (entry == nullptr && HasViewerOption(arg)) continue;  // such as --ghost
        if (entry == nullptr) throw UsageError{"unknown option " + name};
        if (entry->arg == Arg::None && value) throw UsageError{name + " takes no value"};
        if (entry->arg == Arg::Required && !value) {
            if (i + 1 >= argc) throw UsageError{name + " needs a " + entry->argName};
            value = argv[++i];
        }
        if (entry->arg == Arg::Optional && !value && i + 1 < argc &&
            (argv[i + 1][0] != '-' || std::string_view(argv[i + 1]) == "-")) {
            value = argv[++i];
        }
        if (entry->arg == Arg::Required && value->empty()) {
            throw UsageError{name + " needs a " + entry->argName};
        }
        if (name == "--help") opts.help = true;
        if (name == "--version") opts.version = true;
        if (name == "--json") opts.json = true;
        if (name == "--text") {
            opts.text = true;
            opts.textFile = value && *value != "-" ? *value : std::string();
        }
        if (name == "--machine") opts.machine = *value;
        if (name == "--save-machine") opts.saveMachine = *value;
        if (name == "--html") opts.html = *value;
    }
    if (int(opts.json) + int(opts.text) + int(opts.saveMachine.has_value()) +
            int(opts.html.has_value()) >
        1) {
        throw UsageError{"choose one of --json, --text, --html and --save-machine"};
    }
    return opts;
}

int Fail(const std::string& message, int status) {
    std::cerr << "torvek: " << message << '\n';
    return status;
}

// Writes bytes to a file; an empty text on success, else why it failed.
std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

// The text report is what SaveTXT writes to Output.txt in the current directory: it is written
// in a private temporary directory and copied from there.
int WriteTextReport(const std::string& file, std::string machineFile) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base =
        std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = (base / "torvek-text-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return Fail(
            "cannot create a temporary directory in " + base.string() + ": " + std::strerror(errno),
            1);
    }
    const fs::path dir = fs::absolute(pattern, ec);
    const fs::path home = fs::current_path(ec);
    // The library reads the machine at its first call, after the change of directory.
    if (!machineFile.empty()) {
        const fs::path machine = fs::absolute(machineFile, ec);
        if (!ec) machineFile = machine.string();
    }
    fs::current_path(dir, ec);
    if (ec) {
        fs::remove_all(dir, ec);
        return Fail("cannot enter " + dir.string(), 1);
    }
    torvek::viewer::Library library(torvek::viewer::kLibraryFile, machineFile);
    const auto saved = library.call(TORVEK_ROUTINE(SaveTXT), int32_t{0});
    if (saved) library.call(TORVEK_ROUTINE(DrvUnload));  // as the viewer does when it ends
    fs::current_path(home, ec);
    std::string report;
    bool found = false;
    {
        std::ifstream in(dir / "Output.txt", std::ios::binary);
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            report = bytes.str();
            found = true;
        }
    }
    fs::remove_all(dir, ec);
    if (!saved) return Fail(library.lastError(), 1);
    if (!found) return Fail("the probe library wrote no text report", 1);
    if (file.empty()) {
        std::cout.write(report.data(), static_cast<std::streamsize>(report.size()));
        std::cout.flush();
        return std::cout ? 0 : 1;
    }
    const std::string error = WriteFile(file, report);
    return error.empty() ? 0 : Fail(error, 2);
}

int SaveMachine(const std::string& file, const std::string& machineFile) {
    // A machine given to the program is saved as replayed; a bad one is refused here.
    if (!machineFile.empty()) {
        const auto parsed = torvek::platform::loadProfile(machineFile);
        if (parsed.error) return Fail(parsed.error->text(), 2);
    }
    auto platform = torvek::platform::createPlatform(machineFile);
    torvek::platform::MachineProfile profile = torvek::platform::captureMachine(*platform);
    std::string text = "# TORVEK machine profile written by torvek --save-machine ";
    text += kVersion;
    text += "\n";
    text += torvek::platform::writeProfile(profile);
    const std::string error = WriteFile(file, text);
    return error.empty() ? 0 : Fail(error, 2);
}

}  // namespace

int main(int argc, char** argv) {
    Options opts;
    try {
        opts = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        return Fail(e.message + " (see torvek --help)", 2);
    }
    if (opts.help) {
        PrintHelp(std::cout);
        return 0;
    }
    if (opts.version) {
        std::cout << "TORVEK " << kVersion << '\n';
        return 0;
    }
    // The machine to describe, handed to the library and to the viewer: --machine, else the one
    // TORVEK_MACHINE names, else this one.
    std::string machineFile = torvek::platform::MachineFileFromEnvironment();
    if (opts.machine) {
        const std::string& path = *opts.machine;
        // Check the profile before the library sees it.
        const auto parsed = torvek::platform::loadProfile(path);
        if (parsed.error) return Fail(parsed.error->text(), 2);
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(path, ec);
        machineFile = ec ? path : absolute.string();
    }
    if (opts.saveMachine) return SaveMachine(*opts.saveMachine, machineFile);
    if (opts.text) return WriteTextReport(opts.textFile, machineFile);
    if (opts.html) {
        return torvek::viewer::WriteHtmlReportFile(argc, argv, machineFile, *opts.html, std::cerr);
    }
    if (opts.json) {
        torvek::viewer::Library library(torvek::viewer::kLibraryFile, machineFile);
        return torvek::viewer::WriteJsonReport(library, std::cout, std::cerr);
    }
    return torvek::viewer::RunViewer(argc, argv, machineFile);
}
