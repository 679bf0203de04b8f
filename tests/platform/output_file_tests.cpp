// Writing a file never deletes or damages what is at the path: one case for each kind of target.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/output_file.h"
#include "platform/printable.h"

namespace torvek::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own, open to every user (the unprivileged cases run as another user).
class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "torvek-output-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        chmod(root_.c_str(), 0755);
    }
    ~Folder() {
        std::error_code ec;
        fs::permissions(root_, fs::perms::all, ec);
        fs::remove_all(root_, ec);
    }
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }
    const std::string& root() const { return root_; }
    // Names in the folder other than the given ones: a left-over new file shows here.
    int Others(std::initializer_list<std::string> known) const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(root_)) {
            bool listed = false;
            for (const std::string& k : known) listed = listed || e.path().filename() == k;
            n += listed ? 0 : 1;
        }
        return n;
    }

  private:
    std::string root_;
};

// Runs fn in a child process (as an unprivileged user when `unprivileged` and this process is
// root) with standard output sent to `out` when it is given; returns what fn returned.
std::string InChild(const std::function<std::string()>& fn, bool unprivileged = false,
                    const std::string& out = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (!out.empty()) {
            const int fd = open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(3);
        }
        if (unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(4);
        }
        const std::string result = fn();
        if (write(pipeFds[1], result.data(), result.size()) < 0) _exit(5);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string result;
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return result;
}

struct Case {
    const char* kind;
    // Prepares the folder; returns the path to write.
    std::function<std::string(const Folder&)> setUp;
    // What writing "new" to that path answers: "" or the start of the message after
    // "cannot write PATH: ".
    std::string reason;
    // Checks the folder afterwards.
    std::function<void(const Folder&)> check;
    bool unprivileged = false;
};

TEST(OutputFile, EveryKindOfTarget) {
    const std::string old = "old contents, longer than the new ones\n";
    auto oldFile = [&](const Folder& f, const std::string& name, mode_t mode) {
        std::ofstream(f / name) << old;
        chmod((f / name).c_str(), mode);
    };
    const Case cases[] = {
        {"regular file: replaced whole, permissions and owner kept",
         [&](const Folder& f) {
             oldFile(f, "report.txt", 0640);
             if (geteuid() == 0) {
                 EXPECT_EQ(chown((f / "report.txt").c_str(), kNobody, kNobody), 0);
             }
             return f / "report.txt";
         },
         "",
         [&](const Folder& f) {
             EXPECT_EQ(ReadAll(f / "report.txt"), "new");
             struct stat st {};
             ASSERT_EQ(lstat((f / "report.txt").c_str(), &st), 0);
             EXPECT_TRUE(S_ISREG(st.st_mode));
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             if (geteuid() == 0) {
                 EXPECT_EQ(st.st_uid, kNobody);
             }
             EXPECT_EQ(f.Others({"report.txt"}), 0);
         }},
        {"nothing there: a new file with the usual permissions",
         [&](const Folder& f) { return f / "new.txt"; }, "",
         [&](const Folder& f) {
             EXPECT_EQ(ReadAll(f / "new.txt"), "new");
             struct stat st {};
             ASSERT_EQ(stat((f / "new.txt").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0644u);  // umask 022
             EXPECT_EQ(f.Others({"new.txt"}), 0);
         }},
        {"symbolic link: the file it points to is written, the link stays",
         [&](const Folder& f) {
             oldFile(f, "target.txt", 0600);
             fs::create_symlink("target.txt", f / "link");
             return f / "link";
         },
         "",
         [&](const Folder& f) {
             EXPECT_TRUE(fs::is_symlink(f / "link"));
             EXPECT_EQ(ReadAll(f / "target.txt"), "new");
             EXPECT_EQ(fs::status(f / "target.txt").permissions(),
                       fs::perms::owner_read | fs::perms::owner_write);
             EXPECT_EQ(f.Others({"link", "target.txt"}), 0);
         }},
        {"symbolic link to nothing: the file is created where it points",
         [&](const Folder& f) {
             fs::create_directory(f / "sub");
             fs::create_symlink("sub/made.txt", f / "dangling");
             return f / "dangling";
         },
         "",
         [&](const Folder& f) {
             EXPECT_TRUE(fs::is_symlink(f / "dangling"));
             EXPECT_EQ(ReadAll(f / "sub/made.txt"), "new");
         }},
        {"character device: written into, never replaced",
         [&](const Folder&) { return std::string("/dev/null"); }, "",
         [&](const Folder&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"full device: the failure is told",
         [&](const Folder&) { return std::string("/dev/full"); }, std::strerror(ENOSPC),
         [&](const Folder&) { EXPECT_TRUE(fs::is_character_file("/dev/full")); }},
        {"directory: refused, untouched",
         [&](const Folder& f) {
             fs::create_directory(f / "taken");
             std::ofstream(f / "taken/inside") << old;
             return f / "taken";
         },
         std::strerror(EISDIR),
         [&](const Folder& f) {
             EXPECT_TRUE(fs::is_directory(f / "taken"));
             EXPECT_EQ(ReadAll(f / "taken/inside"), old);
             EXPECT_EQ(f.Others({"taken"}), 0);
         }},
        {"missing folder: refused",
         [&](const Folder& f) { return f / "no-such-folder/report.txt"; }, std::strerror(ENOENT),
         [&](const Folder& f) { EXPECT_EQ(f.Others({}), 0); }},
        {"folder without write right: refused, the old file kept",
         [&](const Folder& f) {
             oldFile(f, "kept.txt", 0666);
             if (geteuid() != 0) chmod(f.root().c_str(), 0555);
             return f / "kept.txt";
         },
         std::strerror(EACCES),
         [&](const Folder& f) {
             EXPECT_EQ(ReadAll(f / "kept.txt"), old);
             EXPECT_EQ(f.Others({"kept.txt"}), 0);
         },
         true},
        {"file without write right: refused, not replaced",
         [&](const Folder& f) {
             oldFile(f, "readonly.txt", 0444);
             chmod(f.root().c_str(), 0777);
             return f / "readonly.txt";
         },
         std::strerror(EACCES),
         [&](const Folder& f) {
             EXPECT_EQ(ReadAll(f / "readonly.txt"), old);
             EXPECT_EQ(f.Others({"readonly.txt"}), 0);
         },
         true},
    };
    const mode_t savedMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Folder folder;
        const std::string path = c.setUp(folder);
        const std::string error = InChild([&] { return WriteOutput(path, "new"); }, c.unprivileged);
        if (c.reason.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error.rfind("cannot write " + path + ": " + c.reason, 0), 0u) << error;
        }
        c.check(folder);
    }
    umask(savedMask);
}

TEST(OutputFile, FifoIsWrittenIntoAndStaysAFifo) {
    Folder folder;
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadAll(fifo); });
    EXPECT_EQ(WriteOutput(fifo, "through the pipe"), "");
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OutputFile, StandardOutputByDashOrByName) {
    // "-" and a name of this process's standard output write to it where it stands: a file
    // opened for appending keeps what it had.
    for (const char* name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        Folder folder;
        const std::string out = folder / "out.txt";
        std::ofstream(out) << "before\n";
        EXPECT_EQ(InChild([&] { return WriteOutput(name, "report\n"); }, false, out), "");
        EXPECT_EQ(ReadAll(out), "before\nreport\n");
        EXPECT_EQ(folder.Others({"out.txt"}), 0);
    }
}

TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
    // The file size limit stands in for a full disk: the new file cannot grow past it.
    Folder folder;
    const std::string path = folder / "big.txt";
    std::ofstream(path) << "the old report\n";
    const std::string error = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        return WriteOutput(path, std::string(5000, 'x'));
    });
    EXPECT_EQ(error, "cannot write " + path + ": " + std::strerror(EFBIG));
    EXPECT_EQ(ReadAll(path), "the old report\n");
    EXPECT_EQ(folder.Others({"big.txt"}), 0);
}

TEST(OutputFile, AnOutputNotCommittedLeavesNothing) {
    Folder folder;
    const std::string path = folder / "report.txt";
    std::ofstream(path) << "kept\n";
    {
        std::string error;
        auto out = OutputFile::Open(path, &error);
        ASSERT_TRUE(out.has_value()) << error;
        EXPECT_TRUE(out->Write("half of a report"));
    }
    EXPECT_EQ(ReadAll(path), "kept\n");
    EXPECT_EQ(folder.Others({"report.txt"}), 0);
}

TEST(Printable, ExcerptsOfBadInput) {
    struct Row {
        std::string in;
        size_t limit;
        std::string out;
    } rows[] = {
        {"plain words", 60, "plain words"},
        {std::string("\x7f"
                     "ELF\0\x01",
                     6),
         60, "\\x7FELF\\x00\\x01"},
        {"tab\tnew\nline\r", 60, "tab\\tnew\\nline\\r"},
        {"back\\slash", 60, "back\\\\slash"},
        {"caf\xC3\xA9 \xE2\x82\xAC", 60, "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
        {"\xC3", 60, "\\xC3"},                                         // cut character
        {"\xC0\xAF", 60, "\\xC0\\xAF"},                                // overlong
        {"\xC2\x85", 60, "\\xC2\\x85"},                                // C1 control
        {"\xED\xA0\x80", 60, "\\xED\\xA0\\x80"},                       // surrogate
        {std::string(100, 'a'), 60, std::string(60, 'a') + "..."},
        {std::string(60, 'a'), 60, std::string(60, 'a')},
        {std::string(30, '\x01'), 10, "\\x01\\x01..."},
        {"a\xC3\xA9" + std::string(70, 'b'), 60, "a\xC3\xA9" + std::string(58, 'b') + "..."},
    };
    for (const Row& r : rows) EXPECT_EQ(Printable(r.in, r.limit), r.out) << r.out;
    EXPECT_EQ(Excerpt(std::string(8192, '\xff')).size(), 60u + 3);
}

}  // namespace
}  // namespace torvek::platform
