// Emulated K7 and K8 processors with FID/VID control for the viewer's tests.
#pragma once

#include <sstream>
#include <string>

namespace torvek::viewer::testing {

inline constexpr const char* kK7Profile = "athlonxp-mobile-palomino-fidvid.profile";
inline constexpr const char* kK8Profile = "athlon64-clawhammer-fidvid.profile";

// The profile text with every FID/VID status register (c0010042) and control register
// (c0010041) set to other values ("HIGH LOW"). The control register holds the codes the next
// change starts from: a change writes both fields back (a K8 changes both codes at once).
inline std::string WithFidVid(const std::string& profile, const std::string& status,
                              const std::string& control) {
    std::istringstream in(profile);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("msr c0010042 ", 0) == 0) line = "msr c0010042 : " + status;
        if (line.rfind("msr c0010041 ", 0) == 0) line = "msr c0010041 : " + control;
        out += line + "\n";
    }
    return out;
}

}  // namespace torvek::viewer::testing
