// Cache and TLB decoding: the Intel leaf-2 descriptor table, the AMD extended leaves and the
// level-2 clock ratio.
#include "probe/core/cache.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "probe/core/leaf2.h"
#include "probe/core/match.h"

namespace torvek::probe {

namespace {

// --- texts
// ----------------------------------------------------------------------------------------

constexpr const char* kEmpty = "";

// Stores a formatted text once; the address stays valid for the life of the state (the set of
// distinct texts is small, so it does not grow without bound).
const char* Keep(CacheState& cache, std::string text) {
    auto& texts = cache.texts;
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it != texts.end()) return it->c_str();
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

const char* Number(ProbeState& s, long n, const char* unit) {
    return Keep(s.cache, std::to_string(n) + unit);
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

// What one Intel decode works on: the records it fills and the working state it keeps.
struct IntelDecode {
    CacheState& cache;
    CacheStatRecord& l1;
    CacheStatRecord& l2;
};

// Leaf 2 executed as often as its count asks, the last registers as bytes.
std::array<uint8_t, 16> ReadLeaf2(platform::Platform& p) {
    platform::CpuidRegs r = p.cpuid(2, 0);
    const unsigned count = r.eax & 0xFF;
    for (unsigned run = 1; run < count; ++run) r = p.cpuid(2, 0);
    const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(regs[i / 4] >> (8 * (i % 4)));
    return bytes;
}

// Puts each descriptor byte (1 to 15; byte 0 is the count) into its slot: caches into slot 0 of
// their side, TLBs into the next slot of theirs from 1 on, level 2 and the trace cache into their
// own; a level-3 descriptor gives the level-3 size and text.
void SortDescriptors(CacheState& c) {
    size_t codeTlb = 1, dataTlb = 1;
    for (size_t i = 1; i < 16; ++i) {
        const Leaf2Descriptor& d = Leaf2DescriptorOf(c.leaf2[i]);
        switch (d.kind) {
            case Leaf2Kind::kNone:
                break;
            case Leaf2Kind::kCodeCache:
                c.codeSlots[0] = d;
                break;
            case Leaf2Kind::kCodeTlb:
                c.codeSlots[codeTlb++] = d;  // at most 15 descriptors: stays in range
                break;
            case Leaf2Kind::kDataCache:
                c.dataSlots[0] = d;
                break;
            case Leaf2Kind::kDataTlb:
                c.dataSlots[dataTlb++] = d;
                break;
            case Leaf2Kind::kLevel2:
                c.l2Slot = d;
                break;
            case Leaf2Kind::kLevel3:
                c.l3SizeKb = d.size;
                c.l3Text = Leaf2SizeText(d);
                break;
            case Leaf2Kind::kTrace:
                c.traceSlot = d;
                break;
        }
    }
}

// A slot's size and associativity texts; null when the slot has none.
const char* SizeText(CacheState& c, const Leaf2Descriptor& d) {
    std::string text = Leaf2SizeText(d);
    return text.empty() ? nullptr : Keep(c, std::move(text));
}
const char* AssocText(CacheState& c, const Leaf2Descriptor& d) {
    std::string text = Leaf2AssocText(d);
    return text.empty() ? nullptr : Keep(c, std::move(text));
}

void CopyTlb(CacheState& c, CacheEntry& e, const Leaf2Descriptor& slot) {
    if (slot.kind == Leaf2Kind::kNone) return;
    if (const char* pages = Leaf2PagesText(slot.pages); *pages != '\0') e.Text = pages;
    if (const char* assoc = AssocText(c, slot)) e.Assoc = assoc;
    e.Count = static_cast<int16_t>(slot.size);
}

void FillIntelRecords(IntelDecode d, int family) {
    CacheState& c = d.cache;
    CacheStatRecord& l1 = d.l1;
    if (const Leaf2Descriptor& data = c.dataSlots[0]; data.kind != Leaf2Kind::kNone) {
        if (const char* size = SizeText(c, data)) l1.DataSize = size;
        if (const char* assoc = AssocText(c, data)) l1.Entries[kDataCache].Assoc = assoc;
        l1.DataLineSize = static_cast<int16_t>(data.lineSize);
        l1.DataLinesPerTag = 0;
    }
    if (family == 15) {
        const Leaf2Descriptor& trace = c.traceSlot;
        if (const char* size = SizeText(c, trace)) l1.CodeSize = size;
        if (const char* assoc = AssocText(c, trace)) l1.Entries[kCodeCache].Assoc = assoc;
        l1.CodeLinesPerTag = 0;
        l1.CodeLineSize = 0;
    } else if (const Leaf2Descriptor& code = c.codeSlots[0]; code.kind != Leaf2Kind::kNone) {
        if (const char* size = SizeText(c, code)) l1.CodeSize = size;
        if (const char* assoc = AssocText(c, code)) l1.Entries[kCodeCache].Assoc = assoc;
        l1.CodeLineSize = static_cast<int16_t>(code.lineSize);
        l1.CodeLinesPerTag = 0;
    }
    CopyTlb(c, l1.Entries[kDataTlb1], c.dataSlots[1]);
    CopyTlb(c, l1.Entries[kDataTlb2], c.dataSlots[2]);
    CopyTlb(c, l1.Entries[kCodeTlb1], c.codeSlots[1]);
    CopyTlb(c, l1.Entries[kCodeTlb2], c.codeSlots[2]);

    CacheStatRecord& l2 = d.l2;
    if (const Leaf2Descriptor& level2 = c.l2Slot; level2.kind != Leaf2Kind::kNone) {
        if (const char* assoc = AssocText(c, level2)) l2.Entries[kDataCache].Assoc = assoc;
        if (const char* size = SizeText(c, level2)) {
            c.l2SizeKb = level2.size;
            l2.DataSize = size;
        }
        l2.DataLineSize = static_cast<int16_t>(level2.lineSize);
        l2.DataLinesPerTag = 0;
    }
}

// The Intel decode over the leaf-2 registers in c.leaf2 (decodeLeaf2: an Intel processor of
// family 6 and above), then the fixed answers of families 4 and 5.
void DecodeIntel(IntelDecode d, bool decodeLeaf2, int family, int model) {
    FillNullTexts(d.l1);
    FillNullTexts(d.l2);
    CacheState& c = d.cache;
    if (decodeLeaf2) {
        c.l3Decoded = true;
        c.l3Text.clear();
        c.l3SizeKb = 0;
        SortDescriptors(c);
        FillIntelRecords(d, family);
    }
    if (family == 5) {
        const char* size = model < 4 ? "8KBytes" : "16KBytes";
        d.l1.CodeSize = size;
        d.l1.DataSize = size;
        d.l1.DataLineSize = 2;
        d.l1.CodeLineSize = 2;
        d.l1.Entries[kDataCache].Assoc = "4-way set associative";
        d.l1.Entries[kCodeCache].Assoc = "4-way set associative";
    } else if (family == 4) {
        d.l1.CodeSize = "N/A";
        d.l1.DataSize = model == 8 ? "8KBytes" : "16KBytes";
        d.l1.DataLineSize = 1;
        d.l1.Entries[kDataCache].Assoc = "N/A";
        c.traceSlot.size = 0;  // the trace capacity text emptied
    }
    if (Leaf2SizeText(c.l2Slot).empty()) d.l2.DataSize = "0KBytes";
}

// --- level-2 ratio
// --------------------------------------------------------------------------------

// Where a ratio text comes from: the row, the clock (1/N with N the multiplier, doubled when it
// has a fraction, and the bus share of the core clock in percent), or bits 5..4 of the clock
// status register (0xC0010011 on the first Athlons).
enum class RatioFrom { kRow, kClock, kStatus };

struct RatioRow {
    Match family, model, l2SizeKb;
    RatioFrom from;
    const char* text;
};

// clang-format off
constexpr RatioRow kIntelRatios[] = {
    // family   model      level 2 KB  from              ratio
    {Is({15}),  Any(),     Any(),      RatioFrom::kRow,   "1/1 (100%)"},
    {Is({6}),   From(8),   Any(),      RatioFrom::kRow,   "1/1 (100%)"},
    {Is({6}),   Is({1}),   Any(),      RatioFrom::kClock, nullptr},
    {Is({6}),   Is({3}),   Any(),      RatioFrom::kRow,   "1/2 (50%)"},
    {Is({6}),   Is({5, 7}), From(513), RatioFrom::kRow,   "1/1 (100%)"},
    {Is({6}),   Is({5, 7}), Any(),     RatioFrom::kRow,   "1/2 (50%)"},
    {Is({6}),   Is({6}),   Any(),      RatioFrom::kRow,   "1/1 (100%)"},
    {Is({6}),   Any(),     Any(),      RatioFrom::kRow,   "Unknown"},
    {Any(),     Any(),     Any(),      RatioFrom::kRow,   "N/A"},
};

constexpr RatioRow kAmdRatios[] = {
    // family      model                   level 2 KB  from               ratio
    {Is({5, 15}),  Any(),                  Any(),      RatioFrom::kRow,    "1/1 (100%)"},
    {Is({6}),      Is({1, 2}),             Any(),      RatioFrom::kStatus, nullptr},
    {Is({6}),      Is({3, 4, 6, 7, 8, 10}), Any(),     RatioFrom::kRow,    "1/1 (100%)"},
    {Is({6}),      Any(),                  Any(),      RatioFrom::kRow,    "Unknown"},
    {Any(),        Any(),                  Any(),      RatioFrom::kRow,    ""},
};
// clang-format on

// Bits 5..4 of the clock status register on the first Athlons.
constexpr const char* kAthlonRatios[4] = {"1/2 (50%)", "2/5 (40%)", "1/3 (33%)", ""};

std::string ClockRatio(const SpeedRecord& speed) {
    if (!(speed.Multiplier > 0) || !(speed.CoreClock > 0)) return "Unknown";
    double n = speed.Multiplier;
    if (n != std::trunc(n)) n *= 2;
    const double percent = double{speed.BusClock} / double{speed.CoreClock} * 100;
    return "1/" + std::to_string(std::lround(n)) + " (" + std::to_string(std::lround(percent)) +
           "%)";
}

template <size_t N>
std::string Ratio(const RatioRow (&rows)[N], int family, int model, int l2SizeKb,
                  const SpeedRecord& speed, uint32_t statusLow) {
    const RatioRow* row = FirstRow(rows, [&](const RatioRow& r) {
        return r.family(family) && r.model(model) && r.l2SizeKb(l2SizeKb);
    });
    switch (row->from) {  // the last row holds for every processor
        case RatioFrom::kRow:
            return row->text;
        case RatioFrom::kClock:
            return ClockRatio(speed);
        case RatioFrom::kStatus:
            return kAthlonRatios[Bits(statusLow, 5, 4)];
    }
    return {};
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
    const bool decodeLeaf2 = s.isIntel && family > 5;
    if (decodeLeaf2) s.cache.leaf2 = ReadLeaf2(*s.platform);
    DecodeIntel({s.cache, s.l1, s.l2}, decodeLeaf2, family,
                static_cast<int>(Bits(s.raw.leaf1Eax, 7, 4)));
}

IntelCacheSizes DecodeIntelCachesOf(const ProbeState& s, int family, int model) {
    // Copies of the records and of the working state take the decode (the texts it makes are
    // kept in the copy).
    CacheState cache;
    cache.l2SizeKb = s.cache.l2SizeKb;
    cache.l3SizeKb = s.cache.l3SizeKb;
    cache.l3Decoded = s.cache.l3Decoded;
    cache.l3Text = s.cache.l3Text;
    cache.codeSlots = s.cache.codeSlots;
    cache.dataSlots = s.cache.dataSlots;
    cache.l2Slot = s.cache.l2Slot;
    cache.traceSlot = s.cache.traceSlot;
    cache.leaf2 = s.cache.leaf2;
    CacheStatRecord l1 = s.l1;
    CacheStatRecord l2 = s.l2;
    const bool decodeLeaf2 = s.isIntel && family > 5;
    if (decodeLeaf2) cache.leaf2 = ReadLeaf2(*s.platform);
    DecodeIntel({cache, l1, l2}, decodeLeaf2, family, model);
    IntelCacheSizes sizes;
    sizes.l1Data = l1.DataSize != nullptr ? l1.DataSize : "";
    sizes.l1Code = l1.CodeSize != nullptr ? l1.CodeSize : "";
    sizes.l2 = l2.DataSize != nullptr ? l2.DataSize : "";
    sizes.l3 = cache.l3Decoded ? cache.l3Text : "";
    sizes.l2SizeKb = cache.l2SizeKb;
    sizes.l3SizeKb = cache.l3SizeKb;
    return sizes;
}

void BuildL2Ratio(ProbeState& s) {
    std::string text;
    if (s.isIntel) {
        text = Ratio(kIntelRatios, s.step.Family, s.step.Model, s.cache.l2SizeKb, s.speed, 0);
    } else if (s.isAmd) {
        text = Ratio(kAmdRatios, s.step.Family, s.step.Model, s.cache.l2SizeKb, s.speed,
                     s.clock.status.low);
    }
    s.cache.ratioTexts.push_back(std::move(text));
    s.l2.Ratio = s.cache.ratioTexts.back().c_str();
}

const char* L3CacheText(const ProbeState& s) {
    return s.cache.l3Decoded ? s.cache.l3Text.c_str() : nullptr;
}

}  // namespace torvek::probe
