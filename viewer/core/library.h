// Binding of the probe library: the library is loaded by name at the first call, each routine is
// looked up by name when it is first called, and a routine the library lacks fails only there.
// Routines are named with their type from the library's header: TORVEK_ROUTINE(RetCPU).
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "torvek.h"

namespace torvek::viewer {

// The library's file as the viewer loads it.
inline constexpr const char* kLibraryFile = "libtorvek.so.1";

// A routine of the library: its name, and its type (a function pointer type).
template <typename Function>
struct Routine {
    const char* name;
};

// The routine of torvek.h with that name, with the type its declaration gives it.
#define TORVEK_ROUTINE(name)                       \
    ::torvek::viewer::Routine<decltype(&::name)> { \
#name                                      \
    }

class Library {
  public:
    // A bare fileName is looked for in the running program's folder first, then searched like any
    // shared library. machineFile, when not empty, is the machine file the library describes
    // (torvek_use_machine, before any other call); otherwise the library chooses its machine.
    explicit Library(std::string fileName = kLibraryFile, std::string machineFile = {});
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The routine's address, loading the library first; null when it or the library is missing.
    void* routine(const char* name);
    bool loaded() const { return handle_ != nullptr; }
    // Why the last lookup failed.
    const std::string& lastError() const { return lastError_; }

    // Calls a routine; empty (false for a routine without result) when it cannot be bound.
    template <typename Function, typename... A>
    auto call(Routine<Function> r, A... args) {
        using Result = std::invoke_result_t<Function, A...>;
        auto* fn = reinterpret_cast<Function>(routine(r.name));
        if constexpr (std::is_void_v<Result>) {
            if (fn == nullptr) return false;
            fn(args...);
            return true;
        } else {
            if (fn == nullptr) return std::optional<Result>();
            return std::optional<Result>(fn(args...));
        }
    }
    // Copies a record through a routine that fills the caller's block; false when unbound.
    template <typename Function, typename Rec, typename... A>
    bool copy(Routine<Function> r, Rec& out, A... args) {
        return call(r, &out, args...).has_value();
    }

  private:
    bool load();

    std::string fileName_;
    std::string machineFile_;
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
