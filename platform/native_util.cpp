#include "platform/native_util.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace torvek::platform {

namespace {
// Closes a file descriptor when it goes out of scope.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};
}  // namespace

std::string NativeExecutablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::optional<std::vector<uint8_t>> ReadPosixSharedMemory(const std::string& name, size_t size) {
    FileDescriptor fd(shm_open(name.c_str(), O_RDONLY, 0));
    if (fd.fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd.fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
    const size_t length = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd.fd, 0);
    if (view == MAP_FAILED) return std::nullopt;
    const size_t n = std::min(size, length);
    std::vector<uint8_t> bytes(n);
    std::memcpy(bytes.data(), view, n);
    munmap(view, length);
    return bytes;
}

std::optional<std::string> ReadTextFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace torvek::platform
