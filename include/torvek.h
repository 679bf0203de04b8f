/* torvek.h: the interface of the TORVEK probe library, libtorvek.so.1.
 *
 * The library does all hardware work for one processor at a time: it executes CPUID, measures the
 * clock, reads model-specific registers and PCI configuration space, and names what it finds. It
 * hands its results out in two ways:
 *
 *  - the eighteen routines of the record interface, which copy the library's records into blocks
 *    the caller supplies;
 *  - the extension interface (names beginning with torvek_), versioned, for everything added
 *    since.
 *
 * Nothing else is exported. The library is bound by name at run time (dlopen, dlsym); the types
 * below let a host take each routine's type from its declaration, e.g. decltype(&RetCPU).
 *
 * Rules for every routine:
 *  - No routine reports an error through the record interface and none throws: a step that fails
 *    leaves the fields it would have written as they were.
 *  - The library describes its machine from the first call of any routine on (the process is
 *    pinned to processor 0, CPUID is read, the clock measured and the processor named).
 *  - One thread at a time: the library keeps one set of records and takes no locks.
 *  - Texts are NUL-terminated single-byte texts owned by the library; they stay valid until the
 *    library is unloaded. The host copies what it keeps.
 *  - Flags and booleans of the records are 16-bit: -1 (TORVEK_YES) for yes, 0 for no.
 *
 * The header is C (C99 and later) and C++.
 */
#ifndef TORVEK_H
#define TORVEK_H

#include <stddef.h>
#include <stdint.h>

#if defined(TORVEK_BUILDING_LIBRARY)
#define TORVEK_API __attribute__((visibility("default")))
#else
#define TORVEK_API
#endif

#if defined(__cplusplus)
#define TORVEK_NOEXCEPT noexcept
#define TORVEK_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TORVEK_NOEXCEPT
#define TORVEK_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
/* Before C11: an array type of negative size stops the compilation. */
#define TORVEK_NOEXCEPT
#define TORVEK_JOIN2(a, b) a##b
#define TORVEK_JOIN(a, b) TORVEK_JOIN2(a, b)
#define TORVEK_STATIC_ASSERT(condition, message) \
    typedef char TORVEK_JOIN(torvek_layout_check_, __LINE__)[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records -------------------------------------------------------------------------------- */

typedef const char* TorvekText;

enum { TORVEK_YES = -1, TORVEK_NO = 0 };

typedef struct CpuRecord {
    TorvekText Vendor;      /* the 12-character vendor text of CPUID leaf 0 */
    TorvekText Name;        /* marketing name with code name */
    TorvekText BrandString; /* the processor's brand string as kept by the identification */
    TorvekText Type;        /* "Original OEM processor", "OverDrive processor", ... */
    TorvekText Package;     /* package or socket */
    int32_t RevisionMajor;  /* AMD: bits 7..4 of register 0xC001001E; -1 when not read */
    int32_t RevisionMinor;  /* AMD: bits 3..0 of the same register; 0 when not read */
    int16_t PlatformId;     /* Intel: bits 52..50 of register 0x17; -1 when not read */
} CpuRecord;

typedef struct StepRecord {
    int16_t Stepping;
    int16_t Model;
    int16_t Family;
    int16_t ExtStepping;
    int16_t ExtModel;
    int16_t ExtFamily;
    int16_t BrandId;
    int16_t BrandSub;
    TorvekText Revision; /* core revision such as "B0", or "N/A" */
    TorvekText Process;  /* manufacturing process such as "130nm", or "N/A" */
} StepRecord;

typedef struct SpeedRecord {
    float CoreClock;     /* MHz */
    float BusClock;      /* MHz */
    float Multiplier;    /* 0 when unknown */
    float PrRating;      /* AMD family 6 performance rating; 0 otherwise */
    float MaxMultiplier; /* 0 when unknown */
    float MinMultiplier; /* 0 when unknown */
    TorvekText BusText;
} SpeedRecord;

typedef struct CacheEntry {
    TorvekText Text;  /* TLB: the page sizes */
    TorvekText Assoc; /* associativity */
    int16_t Count;    /* TLB: entries */
} CacheEntry;

/* The six entries of CacheStatRecord.Entries. */
enum {
    TORVEK_CODE_CACHE = 0, /* only Assoc: the instruction cache's associativity */
    TORVEK_CODE_TLB1 = 1,
    TORVEK_CODE_TLB2 = 2,
    TORVEK_DATA_CACHE = 3, /* only Assoc: the data (level 2: the level-2) cache's associativity */
    TORVEK_DATA_TLB1 = 4,
    TORVEK_DATA_TLB2 = 5
};

typedef struct CacheStatRecord {
    TorvekText DataSize; /* level 1: the data cache size; level 2: the level-2 size */
    TorvekText CodeSize; /* level 1: the instruction cache size or trace capacity; level 2: "" */
    CacheEntry Entries[6];
    int16_t CodeLineSize;
    int16_t DataLineSize;
    int16_t CodeLinesPerTag;
    int16_t DataLinesPerTag;
    TorvekText Ratio; /* level 2: the level-2 clock relative to the core; level 1: "" */
} CacheStatRecord;

typedef struct StdFlagsRecord {
    int16_t FPU, VME, DE, PSE, TSC, MSR, PAE, MCE, CX8, APIC, SEP, MTRR, PGE, TM, MCA, CMOV, PAT,
        PSE36, PSN, CLFSH, DS, ACPI, MMX, FXSR, SSE, SSE2, SSE3, SS, HTT, HttOrThermal, FidControl,
        PBE, MONITOR, DSCPL, EIST, TM2, CNXTID, CX16, XTPR;
} StdFlagsRecord;

typedef struct ExtFlagsRecord {
    int16_t SYSCALL, MP, MMX, MMXExt, ThreeDNow, ThreeDNowExt, LM, NX, XD, ExtEcx20;
} ExtFlagsRecord;

typedef struct FidVidRecord {
    int32_t MaxFid;
    int32_t CurrentFid;
    int32_t StartFid;
    int32_t MaxVid;
    int32_t CurrentVid;
    int32_t StartVid;
} FidVidRecord;

/* ---- The record interface ------------------------------------------------------------------ */

/* -1 when the processor has the CPUID instruction, else 0. */
TORVEK_API int32_t RetCPUIDSup(void) TORVEK_NOEXCEPT;
/* Each copies its record into *out and returns out. */
TORVEK_API CpuRecord* RetCPU(CpuRecord* out) TORVEK_NOEXCEPT;
TORVEK_API StepRecord* RetStep(StepRecord* out) TORVEK_NOEXCEPT;
/* With remeasure non-zero the clock is measured again (about 100 ms) before the copy. */
TORVEK_API SpeedRecord* RetSpeed(SpeedRecord* out, int32_t remeasure) TORVEK_NOEXCEPT;
TORVEK_API CacheStatRecord* RetL1CacheStat(CacheStatRecord* out) TORVEK_NOEXCEPT;
/* Builds the level-2 clock ratio text anew, then copies. */
TORVEK_API CacheStatRecord* RetL2CacheStat(CacheStatRecord* out) TORVEK_NOEXCEPT;
/* The level-3 text; NULL unless the processor is an Intel of family 6 or above. */
TORVEK_API const char* RetL3CacheStat(void) TORVEK_NOEXCEPT;
TORVEK_API StdFlagsRecord* RetStdFlags(StdFlagsRecord* out) TORVEK_NOEXCEPT;
TORVEK_API ExtFlagsRecord* RetExtFlags(ExtFlagsRecord* out) TORVEK_NOEXCEPT;
/* Reads the current FID/VID state (AMD K7 and K8), then copies. */
TORVEK_API FidVidRecord* RetFIDVID(FidVidRecord* out) TORVEK_NOEXCEPT;
/* Start a multiplier or voltage change (AMD K7 and K8 with FID control); return 0. */
TORVEK_API int32_t SetFID(int32_t code) TORVEK_NOEXCEPT;
TORVEK_API int32_t SetVID(int32_t code) TORVEK_NOEXCEPT;
TORVEK_API int32_t RetCPUCount(void) TORVEK_NOEXCEPT;
/* Moves to processor index (0-based) and describes it. */
TORVEK_API void SetCPU(int32_t index) TORVEK_NOEXCEPT;
/* 1 when the library runs as a 32-bit process on a 64-bit system, else 0. */
TORVEK_API uint8_t RetWinType(void) TORVEK_NOEXCEPT;
/* Writes the text report "Output.txt" into the current directory; returns 1. */
TORVEK_API uint8_t SaveTXT(int32_t argument) TORVEK_NOEXCEPT;
/* Ends register access (the register driver is released); returns -1. */
TORVEK_API int32_t DrvUnload(void) TORVEK_NOEXCEPT;
/* A new 75-byte buffer with a one-line notice of the library at every call. */
TORVEK_API const char* MyName(void) TORVEK_NOEXCEPT;

/* ---- The extension interface --------------------------------------------------------------- *
 *
 * How a host and a library built at different times work together:
 *  - torvek_interface_version() says which functions exist: one marked "since N" exists when the
 *    version is N or more. Versions only add; nothing is changed or taken away.
 *  - A query fills a structure of the caller whose first field, size, is its size in bytes: the
 *    caller sets size to sizeof its structure; the library fills the fields that lie wholly within
 *    that size and writes back into size the number of bytes it filled. Structures only grow at
 *    their end, so a caller compiled against a newer header sees from size which fields an older
 *    library filled, and an older caller gets exactly the fields it knows from a newer library.
 *  - Lists are read one element at a time by index; an index past the last gives TORVEK_ERANGE.
 *  - Texts are NUL-terminated arrays inside the structures, never pointers into the library.
 *  - Every function returns TORVEK_OK or a negative TORVEK_E... code and never throws.
 */

#define TORVEK_INTERFACE_VERSION 1u

enum {
    TORVEK_OK = 0,
    TORVEK_EINVAL = -1, /* a null pointer, or a size too small for the size field */
    TORVEK_ESTATE = -2, /* not possible now (see the function) */
    TORVEK_ERANGE = -3, /* an index past the last element of a list */
    TORVEK_EFAIL = -4   /* the library could not do it (out of memory) */
};

/* Since 1: the version of the extension interface this library implements. */
TORVEK_API uint32_t torvek_interface_version(void) TORVEK_NOEXCEPT;

/* Since 1: describe the machine of a profile or a CPUID dump file (see docs/machine-profiles.md)
 * instead of the machine the library runs on; NULL or "" chooses the machine it runs on. Only
 * before the first call of any other routine: afterwards TORVEK_ESTATE. Without it the library
 * takes the file named by the environment variable TORVEK_MACHINE, when that is set. The file is
 * read at the first call; one that cannot be read gives a machine without CPUID and its error on
 * standard error. */
TORVEK_API int32_t torvek_use_machine(const char* path) TORVEK_NOEXCEPT;

/* The processor the records describe (SetCPU chooses it). */
typedef struct torvek_processor_info {
    uint32_t size;               /* in: sizeof(torvek_processor_info); out: bytes filled */
    uint32_t logical_processors; /* the count RetCPUCount reports */
    uint32_t signature;          /* CPUID leaf 1 EAX; 0 without CPUID */
    uint32_t family;   /* base family, plus the extended family when the base family is 15 */
    uint32_t model;    /* base model, plus the extended model times 16 when the base family is
                          6 or 15 */
    uint32_t stepping; /* leaf 1 EAX bits 3..0 */
    char vendor[16];   /* the vendor text of leaf 0, such as "GenuineIntel"; "" without CPUID */
    char brand[52];    /* the brand string of extended leaves 0x80000002-4, without the blanks
                          around it; "" when the processor has none */
} torvek_processor_info;

/* Since 1. */
TORVEK_API int32_t torvek_get_processor_info(torvek_processor_info* info) TORVEK_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Layout -------------------------------------------------------------------------------- *
 * The records' layout is part of the interface: fields at these offsets, with 4-byte text
 * addresses in 32-bit processes (the record sizes a 32-bit host expects) and 8-byte ones in
 * 64-bit processes. */
#define TORVEK_LAYOUT(type, field, offset32, offset64)                                            \
    TORVEK_STATIC_ASSERT(offsetof(type, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)), \
                         #type "." #field " at its offset")
#define TORVEK_SIZE(type, size32, size64)                                            \
    TORVEK_STATIC_ASSERT(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), \
                         #type " of its size")

TORVEK_SIZE(CpuRecord, 32, 56);
TORVEK_LAYOUT(CpuRecord, Package, 16, 32);
TORVEK_LAYOUT(CpuRecord, RevisionMajor, 20, 40);
TORVEK_LAYOUT(CpuRecord, RevisionMinor, 24, 44);
TORVEK_LAYOUT(CpuRecord, PlatformId, 28, 48);
TORVEK_SIZE(StepRecord, 24, 32);
TORVEK_LAYOUT(StepRecord, BrandSub, 14, 14);
TORVEK_LAYOUT(StepRecord, Revision, 16, 16);
TORVEK_LAYOUT(StepRecord, Process, 20, 24);
TORVEK_SIZE(SpeedRecord, 28, 32);
TORVEK_LAYOUT(SpeedRecord, MinMultiplier, 20, 20);
TORVEK_LAYOUT(SpeedRecord, BusText, 24, 24);
TORVEK_SIZE(CacheEntry, 12, 24);
TORVEK_LAYOUT(CacheEntry, Count, 8, 16);
TORVEK_SIZE(CacheStatRecord, 92, 176);
TORVEK_LAYOUT(CacheStatRecord, Entries, 8, 16);
TORVEK_LAYOUT(CacheStatRecord, CodeLineSize, 80, 160);
TORVEK_LAYOUT(CacheStatRecord, DataLinesPerTag, 86, 166);
TORVEK_LAYOUT(CacheStatRecord, Ratio, 88, 168);
TORVEK_SIZE(StdFlagsRecord, 78, 78);
TORVEK_LAYOUT(StdFlagsRecord, XTPR, 76, 76);
TORVEK_SIZE(ExtFlagsRecord, 20, 20);
TORVEK_LAYOUT(ExtFlagsRecord, ExtEcx20, 18, 18);
TORVEK_SIZE(FidVidRecord, 24, 24);
TORVEK_LAYOUT(FidVidRecord, StartVid, 20, 20);
TORVEK_SIZE(torvek_processor_info, 92, 92);
TORVEK_LAYOUT(torvek_processor_info, vendor, 24, 24);
TORVEK_LAYOUT(torvek_processor_info, brand, 40, 40);

#undef TORVEK_LAYOUT
#undef TORVEK_SIZE
#undef TORVEK_STATIC_ASSERT
#undef TORVEK_JOIN
#undef TORVEK_JOIN2

#endif /* TORVEK_H */
