#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/native_util.h"
#include "platform/printable.h"

namespace torvek::platform {

namespace {

// Symbolic links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
// Room kept for the new file's name around the target's name ("." and ".XXXXXX").
constexpr size_t kNameRoom = NAME_MAX - 8;

std::string Folder(const std::string& path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

std::string BaseName(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file a chain of symbolic links ends at, for a path whose end does not exist.
std::string EndOfLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return path;
        link.resize(static_cast<size_t>(n));
        path = link[0] == '/' ? link : Folder(path) + "/" + link;
    }
    return path;
}

// The permission bits a newly created file gets: 0666 less the process's file mode mask.
mode_t NewFileMode() {
    mode_t mask = 022;
    if (const auto status = ReadTextFile("/proc/self/status")) {
        const size_t at = status->find("\nUmask:");
        if (at != std::string::npos)
            mask = static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8));
    }
    return 0666 & ~mask & 0777;
}

bool SameFile(int fd, const struct stat& st) {
    struct stat other {};
    return fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

}  // namespace

std::optional<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
    OutputFile out;
    out.path_ = path;
    auto refuse = [&](auto why) -> std::optional<OutputFile> {
        out.Fail(why);
        if (error != nullptr) *error = out.error_;
        return std::nullopt;
    };
    if (path.empty()) return refuse(ENOENT);
    if (path == "-") {
        out.fd_ = STDOUT_FILENO;
        return out;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // This process's own output under another name: written there, as "-" is.
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            if (SameFile(fd, st)) {
                out.fd_ = fd;
                return out;
            }
        }
        if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
        if (S_ISBLK(st.st_mode)) return refuse("is a block device, not a file");
        if (S_ISSOCK(st.st_mode)) return refuse("is a socket, not a file");
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            out.fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (out.fd_ < 0) return refuse(errno);
            out.ownFd_ = true;
            return out;
        }
        if (!S_ISREG(st.st_mode)) return refuse("is not a file");
        // A file the user may not write is not replaced behind its back.
        if (access(path.c_str(), W_OK) != 0) return refuse(errno);
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) return refuse(errno);
        out.target_ = real;
        std::free(real);
    } else if (errno == ENOENT) {
        out.target_ = EndOfLinks(path);  // nothing there, or a link to nothing
    } else {
        return refuse(errno);
    }

    std::string base = BaseName(out.target_);
    if (base.size() > kNameRoom) base.resize(kNameRoom);
    std::string pattern = Folder(out.target_) + "/." + base + ".XXXXXX";
    out.fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (out.fd_ < 0) return refuse(errno);
    out.ownFd_ = true;
    out.newFile_ = pattern;
    struct stat old {};
    if (stat(out.target_.c_str(), &old) == 0) {
        // The owner first: a change of owner clears the set-user-ID bits the mode then sets.
        if (fchown(out.fd_, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                fchown(out.fd_, static_cast<uid_t>(-1), old.st_gid);
        }
        fchmod(out.fd_, old.st_mode & 07777);
    } else {
        fchmod(out.fd_, NewFileMode());
    }
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      newFile_(std::exchange(other.newFile_, {})),
      fd_(std::exchange(other.fd_, -1)),
      ownFd_(std::exchange(other.ownFd_, false)),
      committed_(other.committed_),
      error_(std::move(other.error_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Drop();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        newFile_ = std::exchange(other.newFile_, {});
        fd_ = std::exchange(other.fd_, -1);
        ownFd_ = std::exchange(other.ownFd_, false);
        committed_ = other.committed_;
        error_ = std::move(other.error_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    Drop();
}

void OutputFile::Fail(int errnum) {
    Fail(std::string(std::strerror(errnum)));
}

void OutputFile::Fail(const std::string& reason) {
    if (error_.empty()) error_ = "cannot write " + Printable(path_) + ": " + reason;
}

void OutputFile::Drop() {
    if (ownFd_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    ownFd_ = false;
    if (!newFile_.empty()) unlink(newFile_.c_str());
    newFile_.clear();
}

bool OutputFile::Write(std::string_view bytes) {
    if (!error_.empty() || fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool OutputFile::Commit() {
    if (committed_) return error_.empty();
    committed_ = true;
    if (!error_.empty() || fd_ < 0) {
        Drop();
        return false;
    }
    if (newFile_.empty()) {
        // Written in place: a device or a pipe keeps no data to sync.
        if (ownFd_ && close(fd_) != 0) Fail(errno);
        fd_ = -1;
        ownFd_ = false;
        return error_.empty();
    }
    if (fsync(fd_) != 0) {
        Fail(errno);
        Drop();
        return false;
    }
    const int closed = close(fd_);
    fd_ = -1;
    ownFd_ = false;
    if (closed != 0) {
        Fail(errno);
        Drop();
        return false;
    }
    if (rename(newFile_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
        Drop();
        return false;
    }
    // No sync of the folder: until the rename reaches the disk the path holds the old file,
    // which is as safe as the new one.
    newFile_.clear();
    return true;
}

std::string WriteOutput(const std::string& path, std::string_view bytes) {
    std::string error;
    auto out = OutputFile::Open(path, &error);
    if (!out) return error;
    out->Write(bytes);
    out->Commit();
    return out->error();
}

}  // namespace torvek::platform
