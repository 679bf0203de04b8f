#include "sensors/shared_segment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace torvek::sensors {

namespace {

// A file descriptor closed on scope exit unless released.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// True when name still refers to the object open as fd (it was not removed and re-created).
bool StillLinked(const std::string& name, int fd) {
    Fd again(shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat a {
    }, b{};
    return again.get() >= 0 && fstat(fd, &a) == 0 && fstat(again.get(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Failure(const std::string& what, const std::string& name) {
    return what + " " + name + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<SharedSegment> SharedSegment::Open(const std::string& name, std::string* error) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        Fd fd(shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (fd.get() < 0) {
            *error = Failure("cannot open shared memory", name);
            return nullptr;
        }
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            *error = errno == EWOULDBLOCK
                         ? "another publisher already owns the shared memory " + name
                         : Failure("cannot lock shared memory", name);
            return nullptr;
        }
        // The previous owner may have removed the name between our open and our lock.
        if (!StillLinked(name, fd.get())) continue;
        struct stat st {};
        if (fstat(fd.get(), &st) != 0) {
            *error = Failure("cannot inspect shared memory", name);
            return nullptr;
        }
        if (st.st_uid != geteuid()) {
            *error = "the shared memory " + name + " belongs to another user";
            return nullptr;
        }
        if (fchmod(fd.get(), 0644) != 0 || ftruncate(fd.get(), kSegmentSize) != 0) {
            *error = Failure("cannot size shared memory", name);
            return nullptr;
        }
        void* view = mmap(nullptr, kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (view == MAP_FAILED) {
            *error = Failure("cannot map shared memory", name);
            return nullptr;
        }
        std::memset(view, 0, kSegmentSize);
        return std::unique_ptr<SharedSegment>(new SharedSegment(name, fd.release(), view));
    }
    *error = "the shared memory " + name + " keeps being replaced";
    return nullptr;
}

SharedSegment::SharedSegment(std::string name, int fd, void* view)
    : name_(std::move(name)), fd_(fd), view_(view) {}

SharedSegment::~SharedSegment() {
    // Remove the name only while it is still ours; the lock goes with the descriptor.
    if (StillLinked(name_, fd_)) shm_unlink(name_.c_str());
    munmap(view_, kSegmentSize);
    close(fd_);
}

void SharedSegment::Write(const SegmentBytes& bytes) {
    std::memcpy(view_, bytes.data(), bytes.size());
}

}  // namespace torvek::sensors
