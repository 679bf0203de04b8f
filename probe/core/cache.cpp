// Cache and TLB decoding: the Intel leaf-2 descriptor table, the AMD extended leaves and the
// level-2 clock ratio.
#include "probe/core/cache.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

namespace torvek::probe {

namespace {

// --- the Intel descriptor table
// -------------------------------------------------------------------

constexpr IntelCacheRow tlb(uint8_t code, const char* pages, const char* assoc, int entries) {
    return {.code = code, .pages = pages, .assoc = assoc, .entries = entries};
}
constexpr IntelCacheRow cache(uint8_t code, const char* size, const char* assoc, int line) {
    return {.code = code, .size = size, .assoc = assoc, .lineSize = line};
}
constexpr IntelCacheRow level2(uint8_t code, const char* size, const char* assoc, int line,
                               int kbytes) {
    return {.code = code, .size = size, .assoc = assoc, .lineSize = line, .kbytes = kbytes};
}
constexpr IntelCacheRow level3(uint8_t code, const char* size, int kbytes) {
    return {.code = code, .size = size, .kbytes = kbytes};
}
constexpr IntelCacheRow trace(uint8_t code, const char* capacity) {
    return {.code = code, .size = capacity, .assoc = "8-way set associative"};
}

// Instruction side: a row with a line size is the level-1 instruction cache, else a TLB.
constexpr IntelCacheRow kCodeRows[] = {
    tlb(0x01, "4KByte Pages", "4-way set associative", 32),
    tlb(0x02, "4MByte Pages", "fully associative", 2),
    tlb(0x50, "4K, 2M or 4MByte Pages", "fully associative", 64),
    tlb(0x51, "4K, 2M or 4MByte Pages", "fully associative", 128),
    tlb(0x52, "4K, 2M or 4MByte Pages", "fully associative", 256),
    cache(0x06, "8KBytes", "4-way set associative", 32),
    cache(0x08, "16KBytes", "4-way set associative", 32),
    cache(0x30, "32KBytes", "8-way set associative", 64),
    tlb(0xB0, "4KByte Pages", "4-way set associative", 128),
};

// Data side: likewise.
constexpr IntelCacheRow kDataRows[] = {
    tlb(0x03, "4KByte Pages", "4-way set associative", 64),
    tlb(0x04, "4MByte Pages", "4-way set associative", 8),
    tlb(0x5B, "4K or 4MByte Pages", "fully associative", 64),
    tlb(0x5C, "4K or 4MByte Pages", "fully associative", 128),
    tlb(0x5D, "4K or 4MByte Pages", "fully associative", 256),
    cache(0x0A, "8KBytes", "2-way set associative", 32),
    cache(0x0C, "16KBytes", "4-way set associative", 32),
    cache(0x66, "8KBytes", "4-way set associative", 64),
    cache(0x67, "16KBytes", "4-way set associative", 64),
    cache(0x68, "32KBytes", "4-way set associative", 64),
    cache(0x60, "16KBytes", "8-way set associative", 64),
    tlb(0xB3, "4KByte Pages", "4-way set associative", 128),
    cache(0x2C, "32KBytes", "8-way set associative", 64),
};

constexpr IntelCacheRow kLevel2Rows[] = {
    level2(0x39, "128KBytes", "4-way set associative", 64, 128),
    level2(0x3C, "256KBytes", "4-way set associative", 64, 256),
    level2(0x41, "128KBytes", "4-way set associative", 32, 128),
    level2(0x42, "256KBytes", "4-way set associative", 32, 256),
    level2(0x43, "512KBytes", "4-way set associative", 32, 512),
    level2(0x44, "1024KBytes", "4-way set associative", 32, 1024),
    level2(0x45, "2048KBytes", "4-way set associative", 32, 2048),
    level2(0x79, "128KBytes", "8-way set associative", 64, 128),
    level2(0x7A, "256KBytes", "8-way set associative", 64, 256),
    level2(0x7B, "512KBytes", "8-way set associative", 64, 512),
    level2(0x7C, "1024KBytes", "8-way set associative", 64, 1024),
    level2(0x82, "256KBytes", "8-way set associative", 32, 256),
    level2(0x83, "512KBytes", "8-way set associative", 32, 512),
    level2(0x84, "1024KBytes", "8-way set associative", 32, 1024),
    level2(0x85, "2048KBytes", "8-way set associative", 32, 2048),
    level2(0x3B, "128KBytes", "2-way set associative", 64, 128),
    level2(0x86, "512KBytes", "4-way set associative", 64, 512),
    level2(0x87, "1024KBytes", "8-way set associative", 64, 1024),
    level2(0x78, "1024KBytes", "4-way set associative", 64, 1024),
    level2(0x7D, "2048KBytes", "8-way set associative", 64, 2048),
    level2(0x7F, "512KBytes", "2-way set associative", 64, 512),
};

constexpr IntelCacheRow kLevel3Rows[] = {
    level3(0x22, "512KBytes", 512),
    level3(0x23, "1024KBytes", 1024),
    level3(0x25, "2048KBytes", 2048),
    level3(0x29, "4096KBytes", 4096),
};

constexpr IntelCacheRow kTraceRows[] = {
    trace(0x70, "12KuOps"),
    trace(0x71, "16KuOps"),
    trace(0x72, "32KuOps"),
};

enum class TablePart { Code, Data, Level2, Level3, Trace };

struct TableSection {
    TablePart part;
    std::span<const IntelCacheRow> rows;
};

// The five parts in search order.
constexpr TableSection kDescriptorTable[] = {
    {TablePart::Code, kCodeRows},     {TablePart::Data, kDataRows},
    {TablePart::Level2, kLevel2Rows}, {TablePart::Level3, kLevel3Rows},
    {TablePart::Trace, kTraceRows},
};

struct DescriptorMatch {
    TablePart part;
    const IntelCacheRow* row;
};

// First row of the table whose code is the byte; a byte of 0 matches nothing.
bool FindDescriptor(uint8_t code, DescriptorMatch* match) {
    if (code == 0) return false;
    for (const TableSection& section : kDescriptorTable) {
        for (const IntelCacheRow& row : section.rows) {
            if (row.code == code) {
                *match = {section.part, &row};
                return true;
            }
        }
    }
    return false;
}

// --- texts
// ----------------------------------------------------------------------------------------

constexpr const char* kEmpty = "";

// Stores a formatted text once; the address stays valid for the life of the state (the set of
// distinct texts is small, so it does not grow without bound).
const char* Keep(ProbeState& s, std::string text) {
    auto& texts = s.cache.texts;
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it != texts.end()) return it->c_str();
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

const char* Number(ProbeState& s, long n, const char* unit) {
    return Keep(s, std::to_string(n) + unit);
}

// Record texts never stay null: a text no rule produces reads as empty.
void FillNullTexts(CacheStatRecord& r) {
    auto fix = [](TorvekText& t) {
        if (t == nullptr) t = kEmpty;
    };
    fix(r.DataSize);
    fix(r.CodeSize);
    for (CacheEntry& e : r.Entries) {
        fix(e.Text);
        fix(e.Assoc);
    }
    fix(r.Ratio);
}

// --- AMD
// ------------------------------------------------------------------------------------------

// Associativity byte of extended leaf 0x80000005 for a TLB.
const char* AmdTlbAssoc(ProbeState& s, uint8_t code) {
    if (code == 0xFF) return "Fully associative";
    if (code == 0) return "Reserved";
    return Number(s, code, "-way set associative");
}

// Associativity byte of extended leaf 0x80000005 for a cache (0 gives "0-way").
const char* AmdCacheAssoc(ProbeState& s, uint8_t code, const char* full) {
    if (code == 0xFF) return full;
    return Number(s, code, "-way set associative");
}

struct Level2AssocRow {
    unsigned code;
    const char* text;
};
constexpr Level2AssocRow kAmdLevel2Assoc[] = {
    {0x0, "Off"},
    {0x1, "Direct mapped"},
    {0x2, "2-way set associative"},
    {0x4, "4-way set associative"},
    {0x6, "8-way set associative"},
    {0x8, "16-way set associative"},
    {0xF, "Fully associative"},
};

// The 4-bit associativity code of extended leaf 0x80000006; other codes give an empty text.
const char* AmdLevel2Assoc(unsigned code) {
    for (const Level2AssocRow& row : kAmdLevel2Assoc) {
        if (row.code == code) return row.text;
    }
    return kEmpty;
}

uint32_t Word(std::span<const uint8_t> block, size_t index) {
    const size_t b = index * 4;
    return uint32_t{block[b]} | uint32_t{block[b + 1]} << 8 | uint32_t{block[b + 2]} << 16 |
           uint32_t{block[b + 3]} << 24;
}

void SetTlb(ProbeState& s, CacheEntry& e, const char* pages, uint8_t assoc, uint8_t count) {
    e.Text = pages;
    e.Assoc = AmdTlbAssoc(s, assoc);
    e.Count = count;
}

void SetLevel2Tlb(CacheEntry& e, const char* pages, uint32_t field) {
    e.Text = pages;
    e.Assoc = AmdLevel2Assoc((field >> 12) & 0xF);
    e.Count = static_cast<int16_t>(field & 0xFFF);
}

void DecodeAmd(ProbeState& s, const std::array<uint8_t, 16>& l, const std::array<uint8_t, 12>& m,
               int family) {
    CacheStatRecord& l1 = s.l1;
    l1.DataSize = Number(s, l[11], "KBytes");
    l1.Entries[kDataCache].Assoc = AmdCacheAssoc(s, l[10], "Fully associative");
    l1.DataLinesPerTag = l[9];
    l1.DataLineSize = l[8];
    if (l[2] != 0) SetTlb(s, l1.Entries[kDataTlb1], "2M or 4MByte pages", l[3], l[2]);
    if (l[6] != 0) SetTlb(s, l1.Entries[kDataTlb2], "4KByte pages", l[7], l[6]);
    l1.CodeSize = Number(s, l[15], "KBytes");
    // "Full associative" is this field's own wording.
    l1.Entries[kCodeCache].Assoc = AmdCacheAssoc(s, l[14], "Full associative");
    l1.CodeLinesPerTag = l[13];
    l1.CodeLineSize = l[12];
    if (l[0] != 0) SetTlb(s, l1.Entries[kCodeTlb1], "2M or 4MByte pages", l[1], l[0]);
    if (l[4] != 0) SetTlb(s, l1.Entries[kCodeTlb2], "4KByte pages", l[5], l[4]);

    CacheStatRecord& l2 = s.l2;
    const uint32_t eax = Word(m, 0), ebx = Word(m, 1), ecx = Word(m, 2);
    l2.DataSize = Number(s, s.cache.l2SizeKb, "KBytes");
    l2.Entries[kDataCache].Assoc = AmdLevel2Assoc((ecx >> 12) & 0xF);
    l2.DataLinesPerTag = static_cast<int16_t>((ecx >> 8) & 0xF);
    l2.DataLineSize = static_cast<int16_t>(ecx & 0xFF);
    if (family >= 6) {
        SetLevel2Tlb(l2.Entries[kCodeTlb1], "2M or 4MByte pages", eax & 0xFFFF);
        SetLevel2Tlb(l2.Entries[kCodeTlb2], "4KByte pages", ebx & 0xFFFF);
        SetLevel2Tlb(l2.Entries[kDataTlb1], "2M or 4MByte pages", eax >> 16);
        SetLevel2Tlb(l2.Entries[kDataTlb2], "4KByte pages", ebx >> 16);
    }

    if (family == 4) {
        const int model = static_cast<int>((s.raw.leaf1Eax >> 4) & 0xF);
        l1.CodeSize = "N/A";
        l1.DataSize = model == 8 ? "16KBytes" : "8KBytes";
        l1.DataLineSize = 1;
        l1.Entries[kDataCache].Assoc = kEmpty;
    }
}

// --- Intel
// ----------------------------------------------------------------------------------------

// Executes leaf 2 as often as its count asks and keeps the last registers as bytes.
void ReadLeaf2(ProbeState& s) {
    platform::CpuidRegs r = s.platform->cpuid(2, 0);
    const unsigned count = r.eax & 0xFF;
    for (unsigned run = 1; run < count; ++run) r = s.platform->cpuid(2, 0);
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    for (size_t i = 0; i < 16; ++i) {
        s.cache.leaf2[i] = static_cast<uint8_t>(regs[i / 4] >> (8 * (i % 4)));
    }
}

void SortDescriptors(ProbeState& s) {
    CacheState& c = s.cache;
    size_t codeTlb = 1, dataTlb = 1;
    for (size_t i = 1; i < 16; ++i) {
        DescriptorMatch m{};
        if (!FindDescriptor(c.leaf2[i], &m)) continue;
        const IntelCacheRow& row = *m.row;
        switch (m.part) {
            case TablePart::Code:
                if (row.lineSize != 0) {
                    c.codeSlots[0] = row;
                } else {
                    c.codeSlots[codeTlb++] = row;  // at most 15 descriptors: stays in range
                }
                break;
            case TablePart::Data:
                if (row.lineSize != 0) {
                    c.dataSlots[0] = row;
                } else {
                    c.dataSlots[dataTlb++] = row;
                }
                break;
            case TablePart::Level2:
                c.l2Slot = row;
                break;
            case TablePart::Level3:
                c.l3SizeKb = row.kbytes;
                c.l3Text = row.size;
                break;
            case TablePart::Trace:
                c.traceSlot = row;
                break;
        }
    }
}

void CopyTlb(CacheEntry& e, const IntelCacheRow& slot) {
    if (slot.code == 0) return;
    if (slot.pages != nullptr) e.Text = slot.pages;
    if (slot.assoc != nullptr) e.Assoc = slot.assoc;
    e.Count = static_cast<int16_t>(slot.entries);
}

void FillIntelRecords(ProbeState& s, int family) {
    const CacheState& c = s.cache;
    CacheStatRecord& l1 = s.l1;
    if (const IntelCacheRow& d = c.dataSlots[0]; d.code != 0) {
        if (d.size != nullptr) l1.DataSize = d.size;
        if (d.assoc != nullptr) l1.Entries[kDataCache].Assoc = d.assoc;
        l1.DataLineSize = static_cast<int16_t>(d.lineSize);
        l1.DataLinesPerTag = 0;
    }
    if (family == 15) {
        const IntelCacheRow& t = c.traceSlot;
        if (t.size != nullptr) l1.CodeSize = t.size;
        if (t.assoc != nullptr) l1.Entries[kCodeCache].Assoc = t.assoc;
        l1.CodeLinesPerTag = 0;
        l1.CodeLineSize = 0;
    } else if (const IntelCacheRow& i = c.codeSlots[0]; i.code != 0) {
        if (i.size != nullptr) l1.CodeSize = i.size;
        if (i.assoc != nullptr) l1.Entries[kCodeCache].Assoc = i.assoc;
        l1.CodeLineSize = static_cast<int16_t>(i.lineSize);
        l1.CodeLinesPerTag = 0;
    }
    CopyTlb(l1.Entries[kDataTlb1], c.dataSlots[1]);
    CopyTlb(l1.Entries[kDataTlb2], c.dataSlots[2]);
    CopyTlb(l1.Entries[kCodeTlb1], c.codeSlots[1]);
    CopyTlb(l1.Entries[kCodeTlb2], c.codeSlots[2]);

    CacheStatRecord& l2 = s.l2;
    if (const IntelCacheRow& l = c.l2Slot; l.code != 0) {
        if (l.assoc != nullptr) l2.Entries[kDataCache].Assoc = l.assoc;
        if (l.size != nullptr) {
            s.cache.l2SizeKb = l.kbytes;
            l2.DataSize = l.size;
        }
        l2.DataLineSize = static_cast<int16_t>(l.lineSize);
        l2.DataLinesPerTag = 0;
    }
}

// --- level-2 ratio
// --------------------------------------------------------------------------------

std::string IntelRatio(const ProbeState& s) {
    const int family = s.step.Family, model = s.step.Model;
    if (family == 15 || (family == 6 && model >= 8)) return "1/1 (100%)";
    if (family != 6) return "N/A";
    switch (model) {
        case 1: {
            const float mult = s.speed.Multiplier;
            if (!(mult > 0) || !(s.speed.CoreClock > 0)) return "Unknown";
            double n = mult;
            if (n != std::trunc(n)) n *= 2;
            const double percent = double{s.speed.BusClock} / double{s.speed.CoreClock} * 100;
            return "1/" + std::to_string(std::lround(n)) + " (" +
                   std::to_string(std::lround(percent)) + "%)";
        }
        case 3:
            return "1/2 (50%)";
        case 5:
        case 7:
            return s.cache.l2SizeKb > 512 ? "1/1 (100%)" : "1/2 (50%)";
        case 6:
            return "1/1 (100%)";
        default:
            return "Unknown";
    }
}

// Bits 5..4 of the low half of register 0xC0010011 on the first Athlons.
constexpr const char* kAthlonRatios[4] = {"1/2 (50%)", "2/5 (40%)", "1/3 (33%)", ""};

std::string AmdRatio(const ProbeState& s) {
    const int family = s.step.Family, model = s.step.Model;
    if (family == 5 || family == 15) return "1/1 (100%)";
    if (family != 6) return "";
    switch (model) {
        case 1:
        case 2:
            return kAthlonRatios[(s.clock.bLow >> 4) & 3];
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
        case 10:
            return "1/1 (100%)";
        default:
            return "Unknown";
    }
}

}  // namespace

void DecodeCacheDescriptors(ProbeState& s, const char* vendor, const std::array<uint8_t, 16>& ext5,
                            const std::array<uint8_t, 12>& ext6, int family) {
    const std::string_view v = vendor != nullptr ? std::string_view(vendor) : std::string_view();
    // The Intel descriptor table is constant data; nothing to build for Intel here.
    if (v != "AuthenticAMD") return;
    FillNullTexts(s.l1);
    FillNullTexts(s.l2);
    DecodeAmd(s, ext5, ext6, family);
}

void DecodeIntelCaches(ProbeState& s, int family) {
    FillNullTexts(s.l1);
    FillNullTexts(s.l2);
    CacheState& c = s.cache;
    if (s.isIntel && family > 5) {
        ReadLeaf2(s);
        c.l3Decoded = true;
        c.l3Text.clear();
        c.l3SizeKb = 0;
        SortDescriptors(s);
        FillIntelRecords(s, family);
    }

    const int model = static_cast<int>((s.raw.leaf1Eax >> 4) & 0xF);
    if (family == 5) {
        const char* size = model < 4 ? "8KBytes" : "16KBytes";
        s.l1.CodeSize = size;
        s.l1.DataSize = size;
        s.l1.DataLineSize = 2;
        s.l1.CodeLineSize = 2;
        s.l1.Entries[kDataCache].Assoc = "4-way set associative";
        s.l1.Entries[kCodeCache].Assoc = "4-way set associative";
    } else if (family == 4) {
        s.l1.CodeSize = "N/A";
        s.l1.DataSize = model == 8 ? "8KBytes" : "16KBytes";
        s.l1.DataLineSize = 1;
        s.l1.Entries[kDataCache].Assoc = "N/A";
        c.traceSlot.size = nullptr;
    }
    if (c.l2Slot.size == nullptr) s.l2.DataSize = "0KBytes";
}

void BuildL2Ratio(ProbeState& s) {
    std::string text;
    if (s.isIntel) {
        text = IntelRatio(s);
    } else if (s.isAmd) {
        text = AmdRatio(s);
    }
    s.cache.ratioTexts.push_back(std::move(text));
    s.l2.Ratio = s.cache.ratioTexts.back().c_str();
}

const char* L3CacheText(const ProbeState& s) {
    return s.cache.l3Decoded ? s.cache.l3Text.c_str() : nullptr;
}

}  // namespace torvek::probe
