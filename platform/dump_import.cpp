#include "platform/dump_import.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace torvek::platform {

namespace {

struct Line {
    int number;
    std::string_view text;  // without the line end, blanks trimmed
};

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r\f\v");
    return s.substr(first, last - first + 1);
}

// Calls visit(line) for each line, in order, until it returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    int number = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (!visit(Line{++number, Trim(text.substr(pos, end - pos))})) return;
        if (end == text.size()) return;
        pos = end + 1;
    }
}

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    ForEachLine(text, [&](const Line& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// One to eight hexadecimal digits, nothing else.
bool ParseHex32(std::string_view s, uint32_t* value) {
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    *value = v;
    return true;
}

bool ParseDecimal(std::string_view s, uint32_t* value) {
    if (s.empty()) return false;
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    *value = v;
    return true;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t start = s.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        size_t end = s.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = s.size();
        words.push_back(s.substr(start, end - start));
        pos = end;
    }
    return words;
}

std::string Hex8(uint32_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
    return out;
}

// A line of dashes only: the end of the raw part of a libcpuid .test file.
bool IsSeparator(std::string_view t) {
    return t.size() >= 10 && t.find_first_not_of('-') == std::string_view::npos;
}

// The first word of a line of TORVEK's own profile format.
bool IsProfileKeyword(std::string_view word) {
    static constexpr std::string_view kKeywords[] = {"name",
                                                     "os-platform",
                                                     "os-version",
                                                     "os-servicepack",
                                                     "os-suite",
                                                     "os-product",
                                                     "os-version-fails",
                                                     "wow64",
                                                     "clock",
                                                     "no-cpuid",
                                                     "memory",
                                                     "cpu",
                                                     "leaf",
                                                     "msr",
                                                     "pci"};
    for (std::string_view k : kKeywords) {
        if (word == k) return true;
    }
    return false;
}

bool IsCpuidRawLeafLine(std::string_view t) {
    return StartsWith(t, "0x") && t.find(": eax=0x") != std::string_view::npos;
}

// The number that starts a value line: "CPUID 00000001" or "MSR 00000017", then a colon, blanks,
// a tab or the line's end; the rest of the line after it and its colon. Header lines such as
// "CPUID Manufacturer : AuthenticAMD" or "MSR Registers:" have no number.
std::optional<uint32_t> InstLatxNumber(std::string_view t, std::string_view keyword,
                                       std::string_view* rest) {
    if (!StartsWith(t, keyword)) return std::nullopt;
    std::string_view s = t.substr(keyword.size());
    const size_t start = s.find_first_not_of(" \t");
    if (start == 0 || start == std::string_view::npos || s.size() < start + 8) return std::nullopt;
    s = s.substr(start);
    uint32_t number = 0;
    if ((s.size() > 8 && s[8] != ' ' && s[8] != '\t' && s[8] != ':') ||
        !ParseHex32(s.substr(0, 8), &number)) {
        return std::nullopt;
    }
    s = Trim(s.substr(8));
    if (!s.empty() && s[0] == ':') s = Trim(s.substr(1));
    *rest = s;
    return number;
}

bool IsInstLatxCpuidLine(std::string_view t) {
    std::string_view rest;
    return InstLatxNumber(t, "CPUID", &rest).has_value();
}

// The registers of an ARM processor in libcpuid's raw dump: "arm_midr=00000000410fc075".
bool IsLibcpuidArmLine(std::string_view t) {
    return StartsWith(t, "arm_") && t.find('=') != std::string_view::npos &&
           t.find('[') == std::string_view::npos;
}

bool IsLibcpuidLine(std::string_view t) {
    return StartsWith(t, "basic_cpuid[") || StartsWith(t, "ext_cpuid[") || IsLibcpuidArmLine(t);
}

// Collects the profile of one dump; the first error wins.
class Builder {
  public:
    Builder(std::string file, DumpFormat format) : file_(std::move(file)) {
        profile_.name = std::string("imported ") + dumpFormatName(format);
    }

    bool failed() const { return error_.has_value(); }
    void fail(int line, std::string message) {
        if (!error_) error_ = ProfileError{file_, line, std::move(message)};
    }

    // Starts the next processor's section; false (and an error) past the most a machine holds.
    bool startCpu(int line) {
        if (profile_.cpus.size() >= static_cast<size_t>(kMaxProcessors)) {
            fail(line, "more than " + std::to_string(kMaxProcessors) + " processors");
            return false;
        }
        profile_.cpus.emplace_back();
        current_ = profile_.cpus.size() - 1;
        return true;
    }
    bool hasCpu() const { return !profile_.cpus.empty(); }
    size_t cpuCount() const { return profile_.cpus.size(); }
    // Makes an earlier processor the current one again.
    void selectCpu(size_t index) { current_ = index; }
    size_t currentCpu() const { return current_; }
    // The current processor; values before any processor header belong to processor 0.
    CpuProfile& cpu() {
        if (profile_.cpus.empty()) profile_.cpus.emplace_back();
        return profile_.cpus.at(current_);
    }

    void setLeaf(int line, uint32_t leaf, uint32_t sub, const CpuidRegs& regs) {
        auto [it, inserted] = cpu().leaves.try_emplace({leaf, sub}, regs);
        if (!inserted && it->second != regs) {
            fail(line, "leaf " + Hex8(leaf) + " sub-leaf " + Hex8(sub) +
                           " is given twice with different values");
        }
    }

    MachineProfile& profile() { return profile_; }

    ParsedProfile finish() {
        bool anyLeaf = false;
        for (const CpuProfile& c : profile_.cpus) anyLeaf = anyLeaf || !c.leaves.empty();
        if (!anyLeaf && !error_) {
            // An ARM processor's dump, or a dump cut before its first CPUID line.
            error_ = ProfileError{file_, 0, "no x86 CPUID values in", true};
        }
        // A processor header with no CPUID values under it describes no processor.
        std::erase_if(profile_.cpus, [](const CpuProfile& c) { return c.leaves.empty(); });
        return FinishParse(std::move(profile_), error_);
    }

  private:
    std::string file_;
    MachineProfile profile_;
    size_t current_ = 0;
    std::optional<ProfileError> error_;
};

// --- cpuid -r ------------------------------------------------------------------------------------

// "0x00000004 0x01: eax=0x04000122 ebx=0x03c0003f ecx=0x0000003f edx=0x00000000"; older
// versions of the tool write "0x00000001: eax=..." without the sub-leaf.
bool ParseCpuidRawLeaf(std::string_view t, uint32_t* leaf, uint32_t* sub, CpuidRegs* regs) {
    auto w = Words(t);
    if (w.size() == 5 && w[0].size() > 3 && w[0].back() == ':') {
        w.insert(w.begin() + 1, "0x0:");
        w[0].remove_suffix(1);
    }
    if (w.size() != 6 || !StartsWith(w[0], "0x") || !StartsWith(w[1], "0x") || w[1].back() != ':') {
        return false;
    }
    if (!ParseHex32(w[0].substr(2), leaf) || !ParseHex32(w[1].substr(2, w[1].size() - 3), sub)) {
        return false;
    }
    static constexpr std::string_view kNames[] = {"eax=0x", "ebx=0x", "ecx=0x", "edx=0x"};
    uint32_t* fields[] = {&regs->eax, &regs->ebx, &regs->ecx, &regs->edx};
    for (size_t i = 0; i < 4; ++i) {
        if (!StartsWith(w[2 + i], kNames[i]) || !ParseHex32(w[2 + i].substr(6), fields[i])) {
            return false;
        }
    }
    return true;
}

// "CPU 0:", or "CPU:" when the tool was asked for one processor.
bool IsCpuidRawHeader(std::string_view t) {
    if (!StartsWith(t, "CPU") || t.back() != ':') return false;
    const std::string_view number = Trim(t.substr(3, t.size() - 4));
    uint32_t n = 0;
    return number.empty() || ParseDecimal(number, &n);
}

void ImportCpuidRaw(const std::vector<Line>& lines, Builder& b) {
    for (const Line& line : lines) {
        if (b.failed()) return;
        const std::string_view t = line.text;
        if (t.empty() || t[0] == '#') continue;
        if (IsCpuidRawHeader(t)) {
            b.startCpu(line.number);
            continue;
        }
        uint32_t leaf = 0, sub = 0;
        CpuidRegs regs;
        if (!ParseCpuidRawLeaf(t, &leaf, &sub, &regs)) {
            return b.fail(line.number,
                          "expected \"CPU N:\" or \"0xLLLLLLLL 0xSS: eax=0xHHHHHHHH ebx=0xHHHHHHHH "
                          "ecx=0xHHHHHHHH edx=0xHHHHHHHH\"");
        }
        b.setLeaf(line.number, leaf, sub, regs);
    }
}

// --- libcpuid raw dump ---------------------------------------------------------------------------

// "amd_fn8000001dh" -> 0x8000001D, "intel_fn11" -> 11: a trailing h marks hexadecimal.
std::optional<uint32_t> SubLeafArrayLeaf(std::string_view name) {
    const size_t fn = name.find("_fn");
    if (fn == std::string_view::npos) return std::nullopt;
    std::string_view number = name.substr(fn + 3);
    uint32_t leaf = 0;
    if (!number.empty() && number.back() == 'h') {
        if (!ParseHex32(number.substr(0, number.size() - 1), &leaf)) return std::nullopt;
    } else if (!ParseDecimal(number, &leaf)) {
        return std::nullopt;
    }
    return leaf;
}

void ImportLibcpuidRaw(const std::vector<Line>& lines, Builder& b) {
    // Per processor: leaf -> sub-leaf -> registers of the arrays that record sub-leaves. The tool
    // writes every slot of an array, also those it never read, so trailing zero slots are dropped.
    std::map<uint32_t, std::map<uint32_t, CpuidRegs>> arrays;
    auto flush = [&] {
        for (const auto& [leaf, subs] : arrays) {
            uint32_t last = 0;
            bool any = false;
            for (const auto& [sub, regs] : subs) {
                if (regs != CpuidRegs{}) {
                    last = sub;
                    any = true;
                }
            }
            if (!any) continue;
            for (uint32_t sub = 0; sub <= last; ++sub) {
                auto it = subs.find(sub);
                b.cpu().leaves[{leaf, sub}] = it == subs.end() ? CpuidRegs{} : it->second;
            }
        }
        arrays.clear();
    };
    for (const Line& line : lines) {
        if (b.failed()) return;
        const std::string_view t = line.text;
        // ARM registers are no CPUID values: a dump of them alone has no x86 processor.
        if (t.empty() || t[0] == '#' || StartsWith(t, "version=") || IsLibcpuidArmLine(t)) continue;
        if ((t[0] == '_' || StartsWith(t, "------[")) &&
            t.find("Logical CPU") != std::string_view::npos) {
            if (b.hasCpu()) flush();
            b.startCpu(line.number);
            continue;
        }
        // NAME[INDEX]=EAX EBX ECX EDX
        const size_t open = t.find('[');
        const size_t close = t.find("]=");
        const char* shape = "expected \"NAME[N]=EAX EBX ECX EDX\" with eight hex digits each";
        uint32_t index = 0;
        if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
            !ParseDecimal(t.substr(open + 1, close - open - 1), &index)) {
            return b.fail(line.number, shape);
        }
        const auto w = Words(t.substr(close + 2));
        CpuidRegs regs;
        if (w.size() != 4 || !ParseHex32(w[0], &regs.eax) || !ParseHex32(w[1], &regs.ebx) ||
            !ParseHex32(w[2], &regs.ecx) || !ParseHex32(w[3], &regs.edx)) {
            return b.fail(line.number, shape);
        }
        const std::string_view name = t.substr(0, open);
        if (name == "basic_cpuid") {
            b.setLeaf(line.number, index, 0, regs);
        } else if (name == "ext_cpuid") {
            if (index > 0xFFFF) return b.fail(line.number, "extended leaf index out of range");
            b.setLeaf(line.number, 0x80000000u + index, 0, regs);
        } else if (auto leaf = SubLeafArrayLeaf(name)) {
            b.cpu();  // values before any header belong to processor 0
            arrays[*leaf][index] = regs;
        }
        // Arrays of other names (newer tool versions) are not CPUID leaves we know: skipped.
    }
    if (!b.failed()) flush();
}

// --- InstLatx64 ----------------------------------------------------------------------------------

// "1800 MHz" in "AMD Athlon 64, 1800 MHz (9 x 200) 2800+"
std::optional<double> ClockInCpuType(std::string_view value) {
    const size_t mhz = value.find(" MHz");
    if (mhz == std::string_view::npos) return std::nullopt;
    size_t start = mhz;
    while (start > 0 &&
           ((value[start - 1] >= '0' && value[start - 1] <= '9') || value[start - 1] == '.')) {
        --start;
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(value.data() + start, value.data() + mhz, v);
    if (start == mhz || ec != std::errc() || ptr != value.data() + mhz || v <= 0 || v > 1e6) {
        return std::nullopt;
    }
    return v;
}

// Four registers of eight hex digits each, "EAX-EBX-ECX-EDX" or "EAX EBX ECX EDX"; *rest gets
// what follows them.
bool ParseFourRegisters(std::string_view s, CpuidRegs* regs, std::string_view* rest) {
    uint32_t* fields[] = {&regs->eax, &regs->ebx, &regs->ecx, &regs->edx};
    if (s.size() >= 35 && s[8] == '-' && s[17] == '-' && s[26] == '-') {
        if (s.size() > 35 && s[35] != ' ' && s[35] != '\t') return false;
        for (size_t i = 0; i < 4; ++i) {
            if (!ParseHex32(s.substr(i * 9, 8), fields[i])) return false;
        }
        *rest = Trim(s.substr(35));
        return true;
    }
    for (size_t i = 0; i < 4; ++i) {
        const size_t end = std::min(s.find_first_of(" \t"), s.size());
        if (end != 8 || !ParseHex32(s.substr(0, 8), fields[i])) return false;
        s = Trim(s.substr(end));
    }
    *rest = s;
    return true;
}

// A register's value, "HHHH-HHHH-LLLL-LLLL" (16 hex digits, bits 63..0 from the left, dashes
// between them), or "< FAILED >" (*value empty) when the dumping tool could not read it.
bool ParseInstLatxRegister(std::string_view s, std::optional<uint64_t>* value) {
    if (!s.empty() && s[0] == '<') {
        const size_t close = s.find('>');
        *value = std::nullopt;
        return close != std::string_view::npos && Trim(s.substr(1, close - 1)) == "FAILED";
    }
    uint64_t v = 0;
    int digits = 0;
    for (size_t i = 0; i < s.size() && s[i] != ' ' && s[i] != '\t'; ++i) {
        if (s[i] == '-') continue;
        uint32_t digit = 0;
        if (++digits > 16 || !ParseHex32(s.substr(i, 1), &digit)) return false;
        v = v << 4 | digit;
    }
    if (digits != 16) return false;
    *value = v;
    return true;
}

// A section header of an InstLatx64 dump: "------[ CPUID Registers / Logical CPU #3 ]------",
// "------[ Logical CPU #0 ]------", "------[ MSR Registers ]------", "CPUID Registers (CPU #1
// Virtual):", "MSR Registers (CPU #0):", "_____ Logical CPU #2 _____" or one of the dump's other
// sections ("------[ CPU Info ]------").
struct InstLatxHeader {
    bool isHeader = false;
    bool registers = false;             // a register (MSR) section
    bool numberless = false;            // "Logical CPU #" without a number: a sub-heading
    std::optional<uint32_t> processor;  // the logical processor it is about
};

InstLatxHeader ParseInstLatxHeader(std::string_view t) {
    InstLatxHeader h;
    const bool framed = StartsWith(t, "------[") || StartsWith(t, "_____");
    const bool titled =
        t.back() == ':' && (StartsWith(t, "CPUID Registers") || StartsWith(t, "MSR Registers"));
    if (!framed && !titled) return h;
    h.isHeader = true;
    h.registers = t.find("MSR") != std::string_view::npos;
    const size_t hash = t.find('#');
    if (hash == std::string_view::npos) return h;
    size_t end = hash + 1;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    uint32_t n = 0;
    if (end - hash - 1 > 6 || !ParseDecimal(t.substr(hash + 1, end - hash - 1), &n)) {
        h.numberless = true;
    } else {
        h.processor = n;
    }
    return h;
}

// Where the register and CPUID lines of the section being read belong.
enum class InstLatxSection {
    None,             // before any header, or in a section about the dump ("CPU Info")
    Processor,        // a numbered processor's CPUID or register section
    MachineRegisters  // the register section of a dump that lists them once for all processors
};

void ImportInstLatx64(const std::vector<Line>& lines, Builder& b) {
    InstLatxSection section = InstLatxSection::None;
    std::map<uint32_t, size_t> numbered;  // the dump's processor number -> processor
    CpuProfile machine;                   // registers listed once for the whole machine
    // Leaf -> lines seen without a sub-leaf mark, for the processor being read.
    std::map<uint32_t, uint32_t> unmarked;
    auto select = [&](uint32_t number, int lineNo) {
        unmarked.clear();
        auto it = numbered.find(number);
        if (it == numbered.end()) {
            if (!b.startCpu(lineNo)) return;
            it = numbered.emplace(number, b.currentCpu()).first;
        }
        b.selectCpu(it->second);
    };
    // A register line sets the register or records that its read failed.
    auto setRegister = [](CpuProfile& cpu, uint32_t index, std::optional<uint64_t> value) {
        if (value) {
            cpu.failedMsrs.erase(index);
            cpu.msrs[index] = *value;
        } else {
            cpu.msrs.erase(index);
            cpu.failedMsrs.insert(index);
        }
    };
    for (const Line& line : lines) {
        if (b.failed()) return;
        const std::string_view t = line.text;
        if (t.empty() || t[0] == '#') continue;
        if (const InstLatxHeader h = ParseInstLatxHeader(t); h.isHeader) {
            if (h.numberless) continue;  // a sub-heading inside a processor's section
            if (h.processor) {
                section = InstLatxSection::Processor;
                select(*h.processor, line.number);
            } else {
                section = h.registers ? InstLatxSection::MachineRegisters : InstLatxSection::None;
            }
            continue;
        }
        if (StartsWith(t, "CPU Type") && t.find(':') != std::string_view::npos) {
            const std::string_view value = Trim(t.substr(t.find(':') + 1));
            if (!value.empty()) b.profile().name = std::string(value);
            if (auto mhz = ClockInCpuType(value)) b.profile().clockMhz = *mhz;
            continue;
        }
        std::string_view rest;
        if (auto leaf = InstLatxNumber(t, "CPUID", &rest)) {
            // CPUID LLLLLLLL: EAX-EBX-ECX-EDX [SL SS] [text]; older dumps leave out the colon,
            // put a tab or " : " after the leaf, or blanks between the registers.
            CpuidRegs regs;
            if (!ParseFourRegisters(rest, &regs, &rest)) {
                return b.fail(line.number,
                              "expected \"CPUID LLLLLLLL: EAX-EBX-ECX-EDX\" with eight hex "
                              "digits each");
            }
            uint32_t sub = 0;
            if (StartsWith(rest, "[SL ")) {
                const size_t end = rest.find(']');
                if (end == std::string_view::npos ||
                    !ParseHex32(Trim(rest.substr(4, end - 4)), &sub)) {
                    return b.fail(line.number, "expected \"[SL SS]\" with a hex sub-leaf");
                }
            } else {
                // Without marks, a leaf that comes again is its next sub-leaf; leaf 0 coming
                // again outside a numbered section starts the next processor of a dump without
                // processor headers.
                if (*leaf == 0 && unmarked[0] > 0 && section != InstLatxSection::Processor) {
                    if (!b.startCpu(line.number)) return;
                    unmarked.clear();
                }
                sub = unmarked[*leaf]++;
            }
            b.setLeaf(line.number, *leaf, sub, regs);
            continue;
        }
        if (auto index = InstLatxNumber(t, "MSR", &rest)) {
            // MSR IIIIIIII: HHHH-HHHH-LLLL-LLLL [text] (bits 63..0 from the left), or
            // MSR IIIIIIII: < FAILED > when the dumping tool could not read the register.
            std::optional<uint64_t> value;
            if (!ParseInstLatxRegister(rest, &value)) {
                return b.fail(line.number,
                              "expected \"MSR IIIIIIII: HHHH-HHHH-LLLL-LLLL\" (16 hex digits) or "
                              "\"MSR IIIIIIII: < FAILED >\"");
            }
            if (section == InstLatxSection::Processor) {
                setRegister(b.cpu(), *index, value);
            } else {
                setRegister(machine, *index, value);
            }
            continue;
        }
        // Everything else (headers, "allcpu: Valid", counters) describes the dump, not the machine.
    }
    if (b.failed()) return;
    // The dump's register section was read on one processor; every processor gets its values,
    // unless its own section says otherwise.
    for (CpuProfile& c : b.profile().cpus) {
        for (const auto& [index, value] : machine.msrs) {
            if (c.failedMsrs.count(index) == 0) c.msrs.try_emplace(index, value);
        }
        for (uint32_t index : machine.failedMsrs) {
            if (c.msrs.count(index) == 0) c.failedMsrs.insert(index);
        }
    }
}

// The raw part of a libcpuid .test file ends at its first line of dashes.
std::string_view RawPart(std::string_view text) {
    std::string_view raw = text;
    ForEachLine(text, [&](const Line& line) {
        if (!IsSeparator(line.text)) return true;
        raw = text.substr(0, static_cast<size_t>(line.text.data() - text.data()));
        return false;
    });
    return raw;
}

}  // namespace

const char* dumpFormatName(DumpFormat format) {
    switch (format) {
        case DumpFormat::CpuidRaw:
            return "cpuid -r dump";
        case DumpFormat::LibcpuidRaw:
            return "cpuid_tool raw dump";
        case DumpFormat::InstLatx64:
            return "InstLatx64 dump";
        case DumpFormat::LibcpuidTest:
            return "libcpuid .test file";
        case DumpFormat::None:
            break;
    }
    return "machine profile";
}

DumpFormat detectDumpFormat(std::string_view text) {
    DumpFormat kind = DumpFormat::None;
    bool first = true;
    ForEachLine(text, [&](const Line& line) {
        const std::string_view t = line.text;
        if (t.empty() || t[0] == '#') return true;
        if (first) {
            first = false;
            if (IsProfileKeyword(Words(t)[0])) return false;
        }
        if (kind == DumpFormat::None) {
            if (IsCpuidRawLeafLine(t)) {
                kind = DumpFormat::CpuidRaw;
                return false;
            }
            if (IsLibcpuidLine(t)) kind = DumpFormat::LibcpuidRaw;
            if (IsInstLatxCpuidLine(t)) kind = DumpFormat::InstLatx64;
        } else if (IsSeparator(t)) {
            kind = DumpFormat::LibcpuidTest;
            return false;
        }
        return true;
    });
    return kind;
}

ParsedProfile importDump(std::string_view text, const std::string& fileName) {
    const DumpFormat format = detectDumpFormat(text);
    Builder b(fileName, format);
    if (format == DumpFormat::None) {
        b.fail(0, "not a dump of a known format");
        return b.finish();
    }
    const std::string_view raw = format == DumpFormat::LibcpuidTest ? RawPart(text) : text;
    const std::vector<Line> lines = SplitLines(raw);
    switch (format == DumpFormat::LibcpuidTest ? detectDumpFormat(raw) : format) {
        case DumpFormat::CpuidRaw:
            ImportCpuidRaw(lines, b);
            break;
        case DumpFormat::LibcpuidRaw:
            ImportLibcpuidRaw(lines, b);
            break;
        case DumpFormat::InstLatx64:
            ImportInstLatx64(lines, b);
            break;
        default:  // nothing before the line of dashes: no CPUID values
            break;
    }
    return b.finish();
}

}  // namespace torvek::platform
