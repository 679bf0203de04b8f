// The command line is the user's text: "-mult(...)" and "-volt(...)" anywhere in it, in any case,
// with any argument. Whatever it holds, the options give a message or codes the library can
// take, never both, never a code outside the tables, and never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/core/fidvid_tables.h"
#include "viewer/core/options.h"

namespace {

const torvek::viewer::FidVidTables& Tables() {
    static const torvek::viewer::FidVidTables tables = torvek::viewer::InitFidVidTables();
    return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvek::viewer;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const double number = ReadLenientNumber(line);
    if (!std::isfinite(number) || number < 0) __builtin_trap();
    for (const auto& [name, length] : {std::pair{"-mult", 4}, std::pair{"-volt", 5}}) {
        const OptionArgument a = FindOptionArgument(line, name, length);
        if (a.text.size() > static_cast<size_t>(length)) __builtin_trap();
        if (!a.present && (a.syntaxOk || !a.text.empty())) __builtin_trap();
    }
    for (int family : {5, 6, 15}) {
        const OptionDecision mult = DecideMultOption(line, family, Tables());
        if (!mult.message.empty() && !mult.codes.empty()) __builtin_trap();
        for (int32_t code : mult.codes) {
            if (family == 6 && (code < 0 || code > 31)) __builtin_trap();
            if (family == 15 && (code < 0 || code > 42)) __builtin_trap();
            if (family == 5) __builtin_trap();
        }
        const OptionDecision volt = DecideVoltOption(line, family, Tables());
        if (!volt.message.empty() && !volt.codes.empty()) __builtin_trap();
        for (int32_t code : volt.codes) {
            if (family == 6 && (code < 0 || code > 31)) __builtin_trap();
            if (family == 15 && (code < 0 || code > 30)) __builtin_trap();
            if (family == 5) __builtin_trap();
        }
    }
    return 0;
}
