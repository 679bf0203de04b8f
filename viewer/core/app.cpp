// Placeholder until the windows exist.
#include "viewer/core/app.h"

#include <iostream>

namespace torvek::viewer {

int RunViewer(int, char**) {
    std::cerr << "torvek: the viewer window is not available yet; use --json\n";
    return 2;
}

}  // namespace torvek::viewer
