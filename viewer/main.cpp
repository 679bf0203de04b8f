// torvek: the viewer program and its command-line modes.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "viewer/core/app.h"
#include "viewer/core/json_report.h"
#include "viewer/core/library.h"

namespace {

int Usage(const std::string& why) {
    std::cerr << "torvek: " << why << " (see torvek --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--machine") {
            if (i + 1 >= argc) return Usage("--machine needs a profile file");
            const std::string path = argv[++i];
            // Check the profile before the library sees it.
            const auto parsed = torvek::platform::loadProfile(path);
            if (parsed.error) {
                std::cerr << "torvek: " << parsed.error->text() << '\n';
                return 2;
            }
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(path, ec);
            setenv("TORVEK_MACHINE", ec ? path.c_str() : absolute.c_str(), 1);
        }
    }
    if (json) {
        torvek::viewer::Library library;
        return torvek::viewer::WriteJsonReport(library, std::cout, std::cerr);
    }
    return torvek::viewer::RunViewer(argc, argv);
}
