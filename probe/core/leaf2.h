// The Intel cache and TLB descriptors of CPUID leaf 2: one entry for each descriptor byte. Sizes
// are numbers; the texts the records show are made from them (Leaf2SizeText and friends).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace torvek::probe {

// What a descriptor byte describes. A byte the table does not know describes nothing.
enum class Leaf2Kind : uint8_t {
    kNone,
    kCodeTlb,    // an instruction TLB
    kDataTlb,    // a data TLB
    kCodeCache,  // the level-1 instruction cache
    kDataCache,  // the level-1 data cache
    kLevel2,
    kLevel3,
    kTrace,  // the trace cache (Pentium 4): its capacity in thousands of micro-ops
};

// The page sizes a TLB serves.
enum class Leaf2Pages : uint8_t { kNoPages, k4K, k4M, k4K2M4M, k4K4M };

inline constexpr uint8_t kFullyAssociative = 0xFF;

struct Leaf2Descriptor {
    Leaf2Kind kind = Leaf2Kind::kNone;
    uint16_t size =
        0;             // caches: KBytes (the trace cache: K-micro-ops; 0: not known); TLBs: entries
    uint8_t ways = 0;  // kFullyAssociative, or the number of ways
    uint8_t lineSize = 0;  // caches: bytes
    Leaf2Pages pages = Leaf2Pages::kNoPages;

    bool operator==(const Leaf2Descriptor&) const = default;
};

// The descriptor of a byte of leaf 2 (byte 0, the count, and unknown bytes: kind kNone).
const Leaf2Descriptor& Leaf2DescriptorOf(uint8_t byte);

// The texts of a descriptor: "16KBytes" (the trace cache "12KuOps"; empty when the size is not
// known), "4-way set associative" or "fully associative", and the TLB's page sizes such as
// "4KByte Pages" (empty for caches).
std::string Leaf2SizeText(const Leaf2Descriptor& d);
std::string Leaf2AssocText(const Leaf2Descriptor& d);
const char* Leaf2PagesText(Leaf2Pages pages);

}  // namespace torvek::probe
