#include "viewer/core/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/native_util.h"

#ifndef TORVEK_VERSION_MAJOR
#define TORVEK_VERSION_MAJOR 1
#define TORVEK_VERSION_MINOR 0
#define TORVEK_VERSION_PATCH 0
#endif

namespace torvek::viewer {

std::string ZeroFill(std::string revision) {
    while (revision.size() < 4) revision.insert(revision.begin(), '0');
    return revision;
}

std::string VersionText(int major, int minor, int revision) {
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + "." +
           ZeroFill(std::to_string(revision));
}

std::string VersionText() {
    return VersionText(TORVEK_VERSION_MAJOR, TORVEK_VERSION_MINOR, TORVEK_VERSION_PATCH);
}

std::string AlreadyRunningText() {
    return std::string("You have ") + kProductName + " " + std::to_string(TORVEK_VERSION_MAJOR) +
           "." + std::to_string(TORVEK_VERSION_MINOR) + " alredy running!";
}

std::string CommandLineText(const QStringList& arguments) {
    std::string text;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--machine")) {
            ++i;  // and its file
            continue;
        }
        if (arguments[i].startsWith(QLatin1String("--machine="))) continue;
        if (!text.empty()) text += ' ';
        text += arguments[i].toStdString();
    }
    return text;
}

std::string RuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && access(runtime, W_OK) == 0) return runtime;
    const char* temp = std::getenv("TMPDIR");
    return temp != nullptr && *temp != '\0' ? temp : "/tmp";
}

std::string MachineKey(const std::string& profilePath) {
    if (profilePath.empty()) return {};
    // 64-bit FNV-1a over the file's bytes (over its name when it cannot be read).
    const std::string bytes = platform::ReadTextFile(profilePath, 16 << 20).value_or(profilePath);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "machine-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::optional<InstanceLock> InstanceLock::Acquire(const std::string& directory,
                                                  const std::string& key) {
    const std::string dir = directory.empty() ? RuntimeDirectory() : directory;
    // One lock per user and machine, also when the directory is shared.
    const std::string path = dir + "/torvek-" + std::to_string(getuid()) +
                             (key.empty() ? std::string() : "-" + key) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock(-1);  // no place for a lock: do not stop the program
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace torvek::viewer
