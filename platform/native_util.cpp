#include "platform/native_util.h"

#include <fcntl.h>
#include <sys/mman.h>  // shm_open
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    // Read, not mapped: a writer that shrinks the segment meanwhile shortens the copy instead of
    // faulting the reader (SIGBUS on a mapped page past the new end).
    std::vector<uint8_t> bytes(std::min(size, static_cast<size_t>(st.st_size)));
    size_t n = 0;
    while (n < bytes.size()) {
        const ssize_t got = pread(fd.fd, bytes.data() + n, bytes.size() - n, static_cast<off_t>(n));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<size_t>(got);
    }
    if (n == 0) return std::nullopt;
    bytes.resize(n);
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

uint64_t MeminfoBytes(std::string_view text, std::string_view key) {
    const std::string needle = "\n" + std::string(key) + ":";
    const size_t at = text.find(needle);
    if (at == std::string_view::npos) return 0;
    size_t i = at + needle.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t kb = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (kb > (UINT64_MAX / 1024 - digit) / 10) return 0;  // would not fit as bytes
        kb = kb * 10 + digit;
        digits = true;
    }
    return digits ? kb * 1024 : 0;
}

}  // namespace torvek::platform
