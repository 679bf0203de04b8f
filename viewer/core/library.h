// Binding of the probe library: the library is loaded by name at the first call, each routine is
// looked up by name when it is first called, and a routine the library lacks fails only there.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "probe/core/records.h"

namespace torvek::viewer {

class Library {
  public:
    // fileName is searched like any shared library (the program's own folder first).
    explicit Library(std::string fileName = "libtorvek.so");
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The routine's address, loading the library first; null when it or the library is missing.
    void* routine(const char* name);
    bool loaded() const { return handle_ != nullptr; }
    // Why the last lookup failed.
    const std::string& lastError() const { return lastError_; }

    // Calls a routine by name; empty when it cannot be bound.
    template <typename R, typename... A>
    std::optional<R> call(const char* name, A... args) {
        auto* fn = reinterpret_cast<R (*)(A...)>(routine(name));
        if (fn == nullptr) return std::nullopt;
        return fn(args...);
    }
    template <typename... A>
    bool callVoid(const char* name, A... args) {
        auto* fn = reinterpret_cast<void (*)(A...)>(routine(name));
        if (fn == nullptr) return false;
        fn(args...);
        return true;
    }
    // Copies a record through an export that fills the caller's block; false when unbound.
    template <typename Rec, typename... A>
    bool copy(const char* name, Rec& out, A... args) {
        return call<Rec*>(name, &out, args...).has_value();
    }

  private:
    std::string fileName_;
    void* handle_ = nullptr;
    bool tried_ = false;
    std::map<std::string, void*> routines_;
    std::string lastError_;
};

// Texts the library hands out are single-byte; a null text reads as empty.
inline std::string Ansi(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace torvek::viewer
