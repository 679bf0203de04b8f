#include "viewer/core/library.h"

#include <unistd.h>

#include <utility>

namespace torvek::viewer {

namespace {

// A bare file name is looked for next to the running program first, then searched like any
// shared library. The dynamic loader's own search honours the program's $ORIGIN run path only
// when it sees the program as the caller; a wrapped dlopen (AddressSanitizer's, for one) hides
// that, so the program's folder is tried here explicitly.
std::string BesideProgram(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) return {};
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    exe.resize(static_cast<size_t>(n));
    const size_t cut = exe.rfind('/');
    if (cut == std::string::npos) return {};
    std::string path = exe.substr(0, cut + 1) + fileName;
    return access(path.c_str(), F_OK) == 0 ? path : std::string();
}

}  // namespace

Library::Library(std::string fileName, std::string machineFile)
    : fileName_(std::move(fileName)), machineFile_(std::move(machineFile)) {}

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool Library::load() {
    tried_ = true;
    const std::string beside = BesideProgram(fileName_);
    if (!beside.empty()) handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) handle_ = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        lastError_ = why ? why : "the probe library could not be loaded";
        return false;
    }
    if (machineFile_.empty()) return true;
    // The machine is chosen before the library describes any.
    auto* fn =
        reinterpret_cast<decltype(&::torvek_use_machine)>(dlsym(handle_, "torvek_use_machine"));
    if (fn != nullptr && fn(machineFile_.c_str()) == TORVEK_OK) return true;
    lastError_ = fn == nullptr
                     ? "the probe library " + fileName_ + " cannot describe " + machineFile_
                     : "the probe library " + fileName_ + " describes a machine already";
    dlclose(handle_);
    handle_ = nullptr;
    return false;
}

void* Library::routine(const char* name) {
    if (auto it = routines_.find(name); it != routines_.end()) return it->second;
    if (handle_ == nullptr) {
        if (tried_) {
            lastError_ = "the probe library " + fileName_ + " could not be loaded";
            return nullptr;
        }
        if (!load()) return nullptr;
    }
    dlerror();
    void* fn = dlsym(handle_, name);
    if (fn == nullptr) {
        lastError_ = std::string("the probe library has no routine ") + name;
        return nullptr;
    }
    routines_.emplace(name, fn);
    return fn;
}

}  // namespace torvek::viewer
