// torvek: the viewer program and its command-line modes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine_capture.h"
#include "platform/native_util.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/profile.h"
#include "platform/profile_writer.h"
#include "viewer/core/app.h"
#include "viewer/core/command_line.h"
#include "viewer/core/html_mode.h"
#include "viewer/core/json_report.h"
#include "viewer/core/library.h"

namespace {

namespace fs = std::filesystem;
using torvek::viewer::Mode;

#define TORVEK_STR2(x) #x
#define TORVEK_STR(x) TORVEK_STR2(x)
constexpr const char* kVersion = TORVEK_STR(TORVEK_VERSION_MAJOR) "." TORVEK_STR(
    TORVEK_VERSION_MINOR) "." TORVEK_STR(TORVEK_VERSION_PATCH);

// A machine is read once more by the library when it loads: the largest file taken as one.
constexpr size_t kMaxMachineBytes = 16 << 20;

int Fail(const std::string& message, int status) {
    std::cerr << "torvek: " << message << '\n';
    return status;
}

// The folder for the program's own temporary files.
fs::path TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A machine read from a pipe (such as `--machine <(cpuid -r)`), kept in a private file for the
// library, which reads the machine once more; removed when the program ends.
class MachineCopy {
  public:
    MachineCopy() = default;
    MachineCopy(const MachineCopy&) = delete;
    MachineCopy& operator=(const MachineCopy&) = delete;
    ~MachineCopy() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    // Copies the bytes; empty on success, else why not.
    std::string Keep(const std::string& bytes) {
        std::string pattern = (TemporaryFolder() / "torvek-machine-XXXXXX").string();
        const int fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return pattern + ": " + std::strerror(errno);
        path_ = pattern;
        close(fd);
        return torvek::platform::WriteOutput(path_, bytes);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Checks the machine named by --machine or TORVEK_MACHINE; *machineFile gets its absolute name
// (empty: this machine), which the library and the viewer are given. Returns 0, or the exit
// status after a message.
int UseMachine(const torvek::viewer::CommandLineOptions& opts, MachineCopy& copy,
               std::string* machineFile) {
    const std::string named =
        opts.machine ? *opts.machine : torvek::platform::MachineFileFromEnvironment();
    if (named.empty()) return 0;
    std::string path = named;
    struct stat st {};
    if (stat(named.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const auto bytes = torvek::platform::ReadTextFile(named, kMaxMachineBytes + 1);
        if (!bytes) {
            return Fail(torvek::platform::Printable(named) + ": cannot read the machine profile",
                        2);
        }
        if (bytes->size() > kMaxMachineBytes) {
            return Fail(
                torvek::platform::Printable(named) + ": more than 16 MiB; not a machine profile",
                2);
        }
        if (const std::string error = copy.Keep(*bytes); !error.empty()) return Fail(error, 1);
        path = copy.path();
    }
    auto parsed = torvek::platform::loadProfile(path);
    if (parsed.error) {
        parsed.error->file = named;  // the user's name, not the private copy's
        return Fail(parsed.error->text(), 2);
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    *machineFile = ec ? path : absolute.string();
    return 0;
}

// Writes bytes to an output that is open already; the exit status.
int Finish(torvek::platform::OutputFile& out, const std::string& bytes) {
    out.Write(bytes);
    return out.Commit() ? 0 : Fail(out.error(), 1);
}

// The text report is what SaveTXT writes to Output.txt in the current directory: it is written
// in a private temporary directory and copied from there.
int WriteTextReport(const std::string& file, const std::string& machineFile) {
    std::string error;
    auto out = torvek::platform::OutputFile::Open(file, &error);
    if (!out) return Fail(error, 1);
    std::error_code ec;
    const fs::path base = TemporaryFolder();
    std::string pattern = (base / "torvek-text-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return Fail("cannot create a temporary directory in " +
                        torvek::platform::Printable(base.string()) + ": " + std::strerror(errno),
                    1);
    }
    const fs::path dir = fs::absolute(pattern, ec);
    const fs::path home = fs::current_path(ec);
    fs::current_path(dir, ec);
    if (ec) {
        fs::remove_all(dir, ec);
        return Fail("cannot enter " + dir.string(), 1);
    }
    // The library reads the machine at its first call, after the change of directory: the
    // machine's name is absolute.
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
    return Finish(*out, report);
}

int SaveMachine(const std::string& file, const std::string& machineFile) {
    std::string error;
    auto out = torvek::platform::OutputFile::Open(file, &error);
    if (!out) return Fail(error, 1);
    auto platform = torvek::platform::createPlatform(machineFile);
    torvek::platform::MachineProfile profile = torvek::platform::captureMachine(*platform);
    std::string text = "# TORVEK machine profile written by torvek --save-machine ";
    text += kVersion;
    text += "\n";
    text += torvek::platform::writeProfile(profile);
    return Finish(*out, text);
}

int WriteJson(const std::string& machineFile) {
    torvek::viewer::Library library(torvek::viewer::kLibraryFile, machineFile);
    std::ostringstream json;
    const int status = torvek::viewer::WriteJsonReport(library, json, std::cerr);
    if (status != 0) return status;
    const std::string error = torvek::platform::WriteOutput("-", json.str());
    return error.empty() ? 0 : Fail(error, 1);
}

// Help and version go to standard output; a failure to write them is told.
int PrintText(const std::string& text) {
    const std::string error = torvek::platform::WriteOutput("-", text);
    return error.empty() ? 0 : Fail(error, 1);
}

}  // namespace

int main(int argc, char** argv) {
    const torvek::viewer::ParsedCommandLine parsed =
        torvek::viewer::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.error) return Fail(*parsed.error + " (see torvek --help)", 2);
    const torvek::viewer::CommandLineOptions& opts = parsed.options;
    if (opts.help) {
        std::ostringstream help;
        torvek::viewer::PrintHelp(help);
        return PrintText(help.str());
    }
    if (opts.version) return PrintText(std::string("TORVEK ") + kVersion + "\n");
    // The machine to describe, handed to the library and to the viewer: --machine, else the one
    // TORVEK_MACHINE names, else this one.
    MachineCopy copy;
    std::string machineFile;
    if (const int status = UseMachine(opts, copy, &machineFile); status != 0) return status;
    switch (opts.mode) {
        case Mode::SaveMachine:
            return SaveMachine(opts.output, machineFile);
        case Mode::Text:
            return WriteTextReport(opts.output, machineFile);
        case Mode::Html:
            return torvek::viewer::WriteHtmlReportFile(argc, argv, machineFile, opts.output,
                                                       std::cerr);
        case Mode::Json:
            return WriteJson(machineFile);
        case Mode::Window:
            break;
    }
    return torvek::viewer::RunViewer(argc, argv, machineFile);
}
