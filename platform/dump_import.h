// Importers of CPUID dumps written by other tools. Each turns a dump into a machine profile that
// the emulated platform replays; the format is recognised by the dump's content, not its name.
//
//   cpuid -r         the raw output of the Debian cpuid tool ("CPU 0:", "0x00000000 0x00: eax=...")
//   cpuid_tool       libcpuid's raw dump (cpuid_tool --save: "basic_cpuid[0]=...")
//   InstLatx64       the text dumps of the InstLatx64 collection ("CPUID 00000000:
//   ...-...-...-...",
//                    "MSR 00000017: 0010-0000-0000-0000")
//   libcpuid .test   a raw dump in one of the two forms above, a line of dashes, then libcpuid's
//                    expected decoding (ignored)
//
// What a dump does not record (other registers, PCI, the operating system) is left out of the
// profile, so it reads as absent on the emulated machine.
#pragma once

#include <string>
#include <string_view>

#include "platform/profile.h"

namespace torvek::platform {

enum class DumpFormat { None, CpuidRaw, LibcpuidRaw, InstLatx64, LibcpuidTest };

// A short name of the format for messages, e.g. "cpuid -r dump".
const char* dumpFormatName(DumpFormat format);

// The foreign format of the text; None for anything else, TORVEK's own profiles included.
DumpFormat detectDumpFormat(std::string_view text);

// Imports a dump of the detected format. Errors name the file and the line.
ParsedProfile importDump(std::string_view text, const std::string& fileName);

}  // namespace torvek::platform
