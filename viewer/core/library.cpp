#include "viewer/core/library.h"

#include <utility>

namespace torvek::viewer {

Library::Library(std::string fileName) : fileName_(std::move(fileName)) {}

Library::~Library() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* Library::routine(const char* name) {
    if (auto it = routines_.find(name); it != routines_.end()) return it->second;
    if (handle_ == nullptr) {
        if (tried_) {
            lastError_ = "the probe library " + fileName_ + " could not be loaded";
            return nullptr;
        }
        tried_ = true;
        handle_ = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = dlerror();
            lastError_ = why ? why : "the probe library could not be loaded";
            return nullptr;
        }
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
