#include "platform/profile.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/dump_import.h"
#include "platform/printable.h"

namespace torvek::platform {

namespace {
// The largest file read as a profile; real dumps are a few hundred kilobytes at most.
constexpr size_t kMaxProfileBytes = 16 << 20;
}  // namespace

std::string ProfileError::text() const {
    if (fileLast) return message + " " + Printable(file);
    std::string out = Printable(file);
    if (line > 0) out += ":" + std::to_string(line);
    return out + ": " + message;
}

namespace {

std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Exactly `digits` hexadecimal digits (8 for a register).
bool ParseHex(const std::string& word, size_t digits, uint64_t* value) {
    if (word.size() != digits) return false;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
    if (ec != std::errc() || ptr != word.data() + word.size()) return false;
    *value = v;
    return true;
}

bool ParseUnsigned(const std::string& word, uint64_t* value, int base = 10) {
    std::string_view w = word;
    if (base == 16 && w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        w.remove_prefix(2);
    if (w.empty()) return false;
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v, base);
    if (ec != std::errc() || ptr != w.data() + w.size()) return false;
    *value = v;
    return true;
}

bool ParseDouble(const std::string& word, double* value) {
    std::istringstream in(word);
    in.imbue(std::locale::classic());
    double v = 0;
    char rest = 0;
    if (!(in >> v) || (in >> rest) || v < 0 || v > 1e6) return false;
    *value = v;
    return true;
}

class Parser {
  public:
    explicit Parser(std::string fileName) : file_(std::move(fileName)) {}

    ParsedProfile run(std::string_view text) {
        int lineNo = 0;
        size_t pos = 0;
        while (pos <= text.size() && !error_) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            parseLine(line, lineNo);
            if (end == text.size()) break;
            pos = end + 1;
        }
        if (!error_ && profile_.cpus.empty() && profile_.hasCpuid) {
            fail(0, "no processor section (a \"cpu 0\" line) in the profile");
        }
        if (!error_ && profile_.cpus.empty()) profile_.cpus.emplace_back();
        return FinishParse(std::move(profile_), error_);
    }

  private:
    void fail(int line, std::string message) {
        if (!error_) error_ = ProfileError{file_, line, std::move(message)};
    }

    void parseLine(std::string_view line, int lineNo) {
        std::vector<std::string> words = SplitWords(line);
        if (words.empty() || words[0][0] == '#') return;  // blank (any white space) or comment
        const size_t first = line.find(words[0]);
        const std::string& key = words[0];
        struct Keyword {
            const char* name;
            void (Parser::*handler)(const std::vector<std::string>&, std::string_view, int);
        };
        static constexpr Keyword kKeywords[] = {
            {"name", &Parser::onName},
            {"os-platform", &Parser::onOsPlatform},
            {"os-version", &Parser::onOsVersion},
            {"os-servicepack", &Parser::onServicePack},
            {"os-suite", &Parser::onSuite},
            {"os-product", &Parser::onProduct},
            {"os-version-fails", &Parser::onVersionFails},
            {"wow64", &Parser::onWow64},
            {"clock", &Parser::onClock},
            {"no-cpuid", &Parser::onNoCpuid},
            {"memory", &Parser::onMemory},
            {"cpu", &Parser::onCpu},
            {"leaf", &Parser::onLeaf},
            {"msr", &Parser::onMsr},
            {"pci", &Parser::onPci},
        };
        for (const Keyword& k : kKeywords) {
            if (key == k.name) {
                (this->*k.handler)(words, line.substr(first), lineNo);
                return;
            }
        }
        fail(lineNo, "unknown keyword \"" + Excerpt(key) + "\"");
    }

    void expectCount(const std::vector<std::string>& w, size_t n, int lineNo, const char* shape) {
        if (w.size() != n) fail(lineNo, std::string("expected \"") + shape + "\"");
    }

    void onName(const std::vector<std::string>& w, std::string_view line, int lineNo) {
        if (w.size() < 2) return fail(lineNo, "expected \"name TEXT\"");
        // The text starts at its first word after the keyword (which may hold that word: "n").
        const size_t keyword = line.find(w[0]) + w[0].size();
        profile_.name = std::string(line.substr(line.find(w[1], keyword)));
    }
    void onOsPlatform(const std::vector<std::string>& w, std::string_view, int lineNo) {
        uint64_t v = 0;
        if (w.size() != 2 || !ParseUnsigned(w[1], &v) || (v != 1 && v != 2)) {
            return fail(lineNo, "expected \"os-platform 1\" (95/98/Me) or \"os-platform 2\" (NT)");
        }
        profile_.version.platformId = static_cast<uint32_t>(v);
    }
    void onOsVersion(const std::vector<std::string>& w, std::string_view, int lineNo) {
        // MAJOR.MINOR.BUILD
        uint64_t parts[3] = {0, 0, 0};
        bool ok = w.size() == 2;
        if (ok) {
            std::string_view v = w[1];
            for (int i = 0; i < 3 && ok; ++i) {
                size_t dot = i < 2 ? v.find('.') : v.size();
                if (dot == std::string_view::npos) {
                    ok = false;
                    break;
                }
                ok = ParseUnsigned(std::string(v.substr(0, dot)), &parts[i]) &&
                     parts[i] <= 0xFFFFFFFFu;
                v = i < 2 ? v.substr(dot + 1) : std::string_view();
            }
        }
        if (!ok) return fail(lineNo, "expected \"os-version MAJOR.MINOR.BUILD\"");
        profile_.version.major = static_cast<uint32_t>(parts[0]);
        profile_.version.minor = static_cast<uint32_t>(parts[1]);
        profile_.version.build = static_cast<uint32_t>(parts[2]);
    }
    void onServicePack(const std::vector<std::string>& w, std::string_view line, int lineNo) {
        // os-servicepack MAJOR.MINOR [TEXT...]
        uint64_t major = 0, minor = 0;
        const size_t dot = w.size() >= 2 ? w[1].find('.') : std::string::npos;
        if (dot == std::string::npos || !ParseUnsigned(w[1].substr(0, dot), &major) ||
            !ParseUnsigned(w[1].substr(dot + 1), &minor) || major > 0xFFFF || minor > 0xFFFF) {
            return fail(lineNo, "expected \"os-servicepack MAJOR.MINOR [TEXT]\"");
        }
        profile_.version.servicePackMajor = static_cast<uint16_t>(major);
        profile_.version.servicePackMinor = static_cast<uint16_t>(minor);
        profile_.version.csdVersion.clear();
        if (w.size() > 2) {
            // The text is everything after the one blank that follows the number.
            std::string_view rest = line.substr(line.find(w[1]) + w[1].size() + 1);
            profile_.version.csdVersion = std::string(rest);
        }
    }
    void onSuite(const std::vector<std::string>& w, std::string_view, int lineNo) {
        uint64_t v = 0;
        if (w.size() != 2 || !ParseUnsigned(w[1], &v, 16) || v > 0xFFFF) {
            return fail(lineNo, "expected \"os-suite HEX\" (a 16-bit suite mask)");
        }
        profile_.version.suiteMask = static_cast<uint16_t>(v);
    }
    void onProduct(const std::vector<std::string>& w, std::string_view, int lineNo) {
        uint64_t v = 0;
        if (w.size() != 2 || !ParseUnsigned(w[1], &v) || v > 255) {
            return fail(lineNo,
                        "expected \"os-product N\" (1 workstation, 2 domain controller, 3 server)");
        }
        profile_.version.productType = static_cast<uint8_t>(v);
    }
    void onVersionFails(const std::vector<std::string>& w, std::string_view, int lineNo) {
        expectCount(w, 1, lineNo, "os-version-fails");
        profile_.versionFails = true;
    }
    void onWow64(const std::vector<std::string>& w, std::string_view, int lineNo) {
        if (w.size() != 2 || (w[1] != "0" && w[1] != "1")) {
            return fail(lineNo, "expected \"wow64 0\" or \"wow64 1\"");
        }
        profile_.wow64 = w[1] == "1";
    }
    void onClock(const std::vector<std::string>& w, std::string_view, int lineNo) {
        if (w.size() != 2 || !ParseDouble(w[1], &profile_.clockMhz)) {
            return fail(lineNo, "expected \"clock MHZ\" (a number of MHz, up to 1000000)");
        }
    }
    void onNoCpuid(const std::vector<std::string>& w, std::string_view, int lineNo) {
        expectCount(w, 1, lineNo, "no-cpuid");
        profile_.hasCpuid = false;
    }
    void onMemory(const std::vector<std::string>& w, std::string_view, int lineNo) {
        uint64_t v[6];
        bool ok = w.size() == 7;
        for (size_t i = 0; ok && i < 6; ++i) ok = ParseUnsigned(w[i + 1], &v[i]);
        if (!ok) {
            return fail(lineNo,
                        "expected \"memory TOTALPHYS AVAILPHYS TOTALPAGE AVAILPAGE TOTALVIRT "
                        "AVAILVIRT\" (bytes)");
        }
        profile_.memory = MemoryStatus{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    void onCpu(const std::vector<std::string>& w, std::string_view, int lineNo) {
        uint64_t n = 0;
        if (w.size() != 2 || !ParseUnsigned(w[1], &n)) return fail(lineNo, "expected \"cpu N\"");
        if (n != profile_.cpus.size()) {
            return fail(
                lineNo,
                "processor sections must be numbered 0, 1, 2 ... in order; expected \"cpu " +
                    std::to_string(profile_.cpus.size()) + "\"");
        }
        if (n >= static_cast<uint64_t>(kMaxProcessors)) {
            return fail(lineNo, "at most " + std::to_string(kMaxProcessors) + " processors");
        }
        profile_.cpus.emplace_back();
    }
    void onLeaf(const std::vector<std::string>& w, std::string_view, int lineNo) {
        // leaf LLLLLLLL sub SSSSSSSS : EAX EBX ECX EDX
        uint64_t v[6];
        bool ok = w.size() == 9 && w[2] == "sub" && w[4] == ":" && ParseHex(w[1], 8, &v[0]) &&
                  ParseHex(w[3], 8, &v[1]);
        for (size_t i = 0; ok && i < 4; ++i) ok = ParseHex(w[5 + i], 8, &v[2 + i]);
        if (!ok) {
            return fail(lineNo,
                        "expected \"leaf LLLLLLLL sub SSSSSSSS : EAX EBX ECX EDX\" with eight hex "
                        "digits each");
        }
        if (profile_.cpus.empty()) return fail(lineNo, "CPUID line before any \"cpu N\" line");
        auto key = std::make_pair(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]));
        auto& leaves = profile_.cpus.back().leaves;
        if (leaves.count(key)) return fail(lineNo, "duplicate leaf " + w[1] + " sub " + w[3]);
        leaves[key] = CpuidRegs{static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3]),
                                static_cast<uint32_t>(v[4]), static_cast<uint32_t>(v[5])};
    }
    void onMsr(const std::vector<std::string>& w, std::string_view, int lineNo) {
        // msr IIIIIIII : EDX EAX, or msr IIIIIIII : failed
        uint64_t index = 0, high = 0, low = 0;
        const bool failed = w.size() == 4 && w[3] == "failed";
        if (!(w.size() == 5 || failed) || w[2] != ":" || !ParseHex(w[1], 8, &index) ||
            (!failed && (!ParseHex(w[3], 8, &high) || !ParseHex(w[4], 8, &low)))) {
            return fail(lineNo,
                        "expected \"msr IIIIIIII : EDX EAX\" with eight hex digits each, or "
                        "\"msr IIIIIIII : failed\"");
        }
        if (profile_.cpus.empty()) return fail(lineNo, "MSR line before any \"cpu N\" line");
        CpuProfile& cpu = profile_.cpus.back();
        const auto key = static_cast<uint32_t>(index);
        if (cpu.msrs.count(key) != 0 || cpu.failedMsrs.count(key) != 0) {
            return fail(lineNo, "duplicate msr " + w[1]);
        }
        if (failed) {
            cpu.failedMsrs.insert(key);
        } else {
            cpu.msrs[key] = high << 32 | low;
        }
    }
    void onPci(const std::vector<std::string>& w, std::string_view, int lineNo) {
        // pci BB:DD.F : 256 bytes as hex, in any grouping
        const char* shape = "expected \"pci BB:DD.F : HEX...\" with the 256 configuration bytes";
        if (w.size() < 3 || w[2] != ":" || w[1].size() != 7 || w[1][2] != ':' || w[1][5] != '.') {
            return fail(lineNo, shape);
        }
        uint64_t bus = 0, dev = 0, fn = 0;
        if (!ParseHex(w[1].substr(0, 2), 2, &bus) || !ParseHex(w[1].substr(3, 2), 2, &dev) ||
            !ParseHex(w[1].substr(6, 1), 1, &fn) || dev > 31 || fn > 7) {
            return fail(lineNo, shape);
        }
        std::string hex;
        for (size_t i = 3; i < w.size(); ++i) hex += w[i];
        if (hex.size() != 512) return fail(lineNo, shape);
        std::array<uint8_t, 256> bytes{};
        for (size_t i = 0; i < 256; ++i) {
            uint64_t b = 0;
            if (!ParseHex(hex.substr(i * 2, 2), 2, &b)) return fail(lineNo, shape);
            bytes[i] = static_cast<uint8_t>(b);
        }
        const uint32_t key = static_cast<uint32_t>(bus << 8 | dev << 3 | fn);
        if (profile_.pci.count(key)) return fail(lineNo, "duplicate pci function " + w[1]);
        profile_.pci[key] = bytes;
    }

    std::string file_;
    MachineProfile profile_;
    std::optional<ProfileError> error_;
};

}  // namespace

ParsedProfile FinishParse(MachineProfile profile, std::optional<ProfileError> error) {
    ParsedProfile out;
    if (error) {
        out.error = std::move(error);
    } else {
        out.profile = std::move(profile);
    }
    return out;
}

ParsedProfile parseProfile(std::string_view text, const std::string& fileName) {
    return Parser(fileName).run(text);
}

ParsedProfile loadProfile(const std::string& path) {
    auto refuse = [&path](std::string message) {
        ParsedProfile out;
        out.error = ProfileError{path, 0, std::move(message)};
        return out;
    };
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return refuse(std::string("cannot open the machine profile: ") + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return refuse("is a directory, not a machine profile");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return refuse(std::string("cannot open the machine profile: ") + std::strerror(errno));
    }
    // Up to one chunk past the limit: a file without end (a device) is refused, not read on.
    std::string text;
    std::string chunk(1 << 16, '\0');
    while (in && text.size() <= kMaxProfileBytes) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return refuse("cannot read the machine profile");
    if (text.size() > kMaxProfileBytes) return refuse("more than 16 MiB; not a machine profile");
    // Dumps of other tools are recognised by their content and imported.
    if (detectDumpFormat(text) != DumpFormat::None) return importDump(text, path);
    return parseProfile(text, path);
}

}  // namespace torvek::platform
