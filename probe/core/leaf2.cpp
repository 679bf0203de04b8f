#include "probe/core/leaf2.h"

namespace torvek::probe {

namespace {

using enum Leaf2Kind;
using enum Leaf2Pages;

struct Leaf2Row {
    uint8_t byte;
    Leaf2Descriptor descriptor;
};

constexpr uint8_t kFull = kFullyAssociative;

// clang-format off
constexpr Leaf2Row kLeaf2Rows[] = {
    // byte  kind        size  ways   line  pages    (TLBs: size = entries; trace: K-uops)
    {0x01, {kCodeTlb,    32,   4,     0,    k4K}},
    {0x02, {kCodeTlb,    2,    kFull, 0,    k4M}},
    {0x03, {kDataTlb,    64,   4,     0,    k4K}},
    {0x04, {kDataTlb,    8,    4,     0,    k4M}},
    {0x06, {kCodeCache,  8,    4,     32,   kNoPages}},
    {0x08, {kCodeCache,  16,   4,     32,   kNoPages}},
    {0x0A, {kDataCache,  8,    2,     32,   kNoPages}},
    {0x0C, {kDataCache,  16,   4,     32,   kNoPages}},
    {0x22, {kLevel3,     512,  0,     0,    kNoPages}},
    {0x23, {kLevel3,     1024, 0,     0,    kNoPages}},
    {0x25, {kLevel3,     2048, 0,     0,    kNoPages}},
    {0x29, {kLevel3,     4096, 0,     0,    kNoPages}},
    {0x2C, {kDataCache,  32,   8,     64,   kNoPages}},
    {0x30, {kCodeCache,  32,   8,     64,   kNoPages}},
    {0x39, {kLevel2,     128,  4,     64,   kNoPages}},
    {0x3B, {kLevel2,     128,  2,     64,   kNoPages}},
    {0x3C, {kLevel2,     256,  4,     64,   kNoPages}},
    {0x41, {kLevel2,     128,  4,     32,   kNoPages}},
    {0x42, {kLevel2,     256,  4,     32,   kNoPages}},
    {0x43, {kLevel2,     512,  4,     32,   kNoPages}},
    {0x44, {kLevel2,     1024, 4,     32,   kNoPages}},
    {0x45, {kLevel2,     2048, 4,     32,   kNoPages}},
    {0x50, {kCodeTlb,    64,   kFull, 0,    k4K2M4M}},
    {0x51, {kCodeTlb,    128,  kFull, 0,    k4K2M4M}},
    {0x52, {kCodeTlb,    256,  kFull, 0,    k4K2M4M}},
    {0x5B, {kDataTlb,    64,   kFull, 0,    k4K4M}},
    {0x5C, {kDataTlb,    128,  kFull, 0,    k4K4M}},
    {0x5D, {kDataTlb,    256,  kFull, 0,    k4K4M}},
    {0x60, {kDataCache,  16,   8,     64,   kNoPages}},
    {0x66, {kDataCache,  8,    4,     64,   kNoPages}},
    {0x67, {kDataCache,  16,   4,     64,   kNoPages}},
    {0x68, {kDataCache,  32,   4,     64,   kNoPages}},
    {0x70, {kTrace,      12,   8,     0,    kNoPages}},
    {0x71, {kTrace,      16,   8,     0,    kNoPages}},
    {0x72, {kTrace,      32,   8,     0,    kNoPages}},
    {0x78, {kLevel2,     1024, 4,     64,   kNoPages}},
    {0x79, {kLevel2,     128,  8,     64,   kNoPages}},
    {0x7A, {kLevel2,     256,  8,     64,   kNoPages}},
    {0x7B, {kLevel2,     512,  8,     64,   kNoPages}},
    {0x7C, {kLevel2,     1024, 8,     64,   kNoPages}},
    {0x7D, {kLevel2,     2048, 8,     64,   kNoPages}},
    {0x7F, {kLevel2,     512,  2,     64,   kNoPages}},
    {0x82, {kLevel2,     256,  8,     32,   kNoPages}},
    {0x83, {kLevel2,     512,  8,     32,   kNoPages}},
    {0x84, {kLevel2,     1024, 8,     32,   kNoPages}},
    {0x85, {kLevel2,     2048, 8,     32,   kNoPages}},
    {0x86, {kLevel2,     512,  4,     64,   kNoPages}},
    {0x87, {kLevel2,     1024, 8,     64,   kNoPages}},
    {0xB0, {kCodeTlb,    128,  4,     0,    k4K}},
    {0xB3, {kDataTlb,    128,  4,     0,    k4K}},
};
// clang-format on

// The table indexed by the descriptor byte; a byte listed twice does not compile.
constexpr std::array<Leaf2Descriptor, 256> kLeaf2Descriptors = [] {
    std::array<Leaf2Descriptor, 256> table{};
    for (const Leaf2Row& row : kLeaf2Rows) {
        if (table[row.byte].kind != kNone) throw "a descriptor byte is listed twice";
        table[row.byte] = row.descriptor;
    }
    return table;
}();

// Byte 0 counts the executions of leaf 2 and describes nothing.
static_assert(kLeaf2Descriptors[0].kind == kNone);

}  // namespace

const Leaf2Descriptor& Leaf2DescriptorOf(uint8_t byte) {
    return kLeaf2Descriptors[byte];
}

std::string Leaf2SizeText(const Leaf2Descriptor& d) {
    if (d.size == 0) return {};
    switch (d.kind) {
        case kCodeCache:
        case kDataCache:
        case kLevel2:
        case kLevel3:
            return std::to_string(d.size) + "KBytes";
        case kTrace:
            return std::to_string(d.size) + "KuOps";
        default:
            return {};
    }
}

std::string Leaf2AssocText(const Leaf2Descriptor& d) {
    if (d.ways == kFullyAssociative) return "fully associative";
    if (d.ways == 0) return {};
    return std::to_string(d.ways) + "-way set associative";
}

const char* Leaf2PagesText(Leaf2Pages pages) {
    switch (pages) {
        case k4K:
            return "4KByte Pages";
        case k4M:
            return "4MByte Pages";
        case k4K2M4M:
            return "4K, 2M or 4MByte Pages";
        case k4K4M:
            return "4K or 4MByte Pages";
        case kNoPages:
            break;
    }
    return "";
}

}  // namespace torvek::probe
