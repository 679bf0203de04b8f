// The sensor publisher torvek-sensors, run as a program over the hand-made hardware-monitor tree
// tests/fixtures/hwmon. Each test publishes under its own shared-memory name, so tests and a real
// publisher on the same machine do not meet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Publisher() {
    return (fs::path(TORVEK_PROGRAM).parent_path() / "torvek-sensors").string();
}

std::string FixtureTree() {
    return std::string(TORVEK_FIXTURES) + "/hwmon";
}

std::string UniqueName() {
    static int counter = 0;
    return "/torvek-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

double F64(const Bytes& b, size_t at) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Text(const Bytes& b, size_t at, size_t length) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), length);
}

// The whole segment, or nothing when the name does not exist.
std::optional<Bytes> ReadSegment(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<Bytes> bytes;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* view = mmap(nullptr, st.st_size, PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            const auto* p = static_cast<const uint8_t*>(view);
            bytes = Bytes(p, p + st.st_size);
            munmap(view, st.st_size);
        }
    }
    close(fd);
    return bytes;
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A running publisher; stopped with SIGTERM (or killed) when the test ends.
class Running {
  public:
    explicit Running(const std::vector<std::string>& args) {
        std::vector<std::string> all{Publisher()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Sends the signal and returns the exit status (-1 when it did not end normally).
    int Stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The exit status once it has ended by itself, or nothing while it runs.
    std::optional<int> Ended() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
};

struct Finished {
    int status = -1;
    std::string out;
};

// Runs the publisher to its end, capturing standard output (and standard error when asked).
Finished RunToEnd(const std::string& args) {
    Finished run;
    FILE* out = popen(("'" + Publisher() + "' " + args).c_str(), "r");
    if (out == nullptr) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) run.out.append(buffer, n);
    const int status = pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The table a publisher writes after its first reading of the tree.
Bytes FirstTable(const std::string& sysfs) {
    const std::string name = UniqueName();
    Running publisher({"--sysfs", sysfs, "--interval", "5", "--name", name});
    std::optional<Bytes> b;
    // The reading is in once the time of the last reading is written.
    WaitFor([&] { return (b = ReadSegment(name)) && b->size() == 8484 && (*b)[8187] != 0; });
    publisher.Stop(SIGTERM);
    return b.value_or(Bytes());
}

// A writable copy of the fixture tree.
class TreeCopy {
  public:
    TreeCopy() {
        char pattern[] = "/tmp/torvek-hwmon-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::copy(FixtureTree(), root_, fs::copy_options::recursive);
    }
    ~TreeCopy() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    void Set(const std::string& file, const std::string& text) const {
        std::ofstream(root_ + "/" + file) << text;
    }

  private:
    std::string root_;
};

constexpr size_t kSensor = 88;
constexpr size_t kEntry = 80;

// The fixture's sensors in published order, worked out from the tree (see its README).
struct Expected {
    uint8_t kind;
    const char* name;  // 12 characters
    double value;      // current, low and high after one reading
    uint32_t readings;
};
const Expected kFixtureSensors[] = {
    {1, "Tctl        ", 45.5, 1},  {1, "k10tem temp2", 38.25, 1}, {1, "nct677 temp1", 255, 0},
    {1, "nct677 temp2", 31.0, 1},  {1, "nct67 temp10", 30.0, 1},  {2, "Vcore voltag", 1.2, 1},
    {2, "nct6775 in1 ", 3.312, 1},
};

TEST(SensorPublisher, OneReadingLaysOutTheTable) {
    const Bytes b = FirstTable(FixtureTree());
    ASSERT_EQ(b.size(), 8484u);
    // Index: temperatures (kind 1) and voltages (kind 2) with their counts; the rest zero.
    EXPECT_EQ(U32(b, 8), 1u);
    EXPECT_EQ(U32(b, 12), 5u);
    EXPECT_EQ(U32(b, 16), 2u);
    EXPECT_EQ(U32(b, 20), 2u);
    for (size_t at = 24; at < 88; ++at) EXPECT_EQ(b[at], 0) << at;
    for (size_t i = 0; i < std::size(kFixtureSensors); ++i) {
        const Expected& e = kFixtureSensors[i];
        const size_t at = kSensor + i * kEntry;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(b[at], e.kind);
        EXPECT_EQ(Text(b, at + 1, 12), e.name);
        EXPECT_DOUBLE_EQ(F64(b, at + 16), e.value);
        EXPECT_DOUBLE_EQ(F64(b, at + 24), e.value);
        EXPECT_DOUBLE_EQ(F64(b, at + 32), e.value);
        EXPECT_EQ(U32(b, at + 40), e.readings);
    }
    // Nothing after the last sensor, up to the end of the table.
    for (size_t at = kSensor + 7 * kEntry; at < 8088; ++at) ASSERT_EQ(b[at], 0) << at;
    EXPECT_EQ(Text(b, 8228, FixtureTree().size()), FixtureTree());
}

TEST(SensorPublisher, MissingTreeGivesAnEmptyTable) {
    const Bytes b = FirstTable("/nonexistent/hwmon");
    ASSERT_EQ(b.size(), 8484u);
    EXPECT_EQ(U32(b, 12), 0u);
    EXPECT_EQ(U32(b, 20), 0u);
    EXPECT_EQ(b[kSensor], 0);
}

TEST(SensorPublisher, TracksLowAndHighAndRemovesTheTableOnStop) {
    const TreeCopy tree;
    const std::string name = UniqueName();
    Running publisher({"--sysfs", tree.root(), "--interval", "0.02", "--name", name});
    ASSERT_TRUE(WaitFor([&] { return ReadSegment(name).has_value(); }));
    auto current = [&](size_t i) {
        const auto b = ReadSegment(name);
        return b && b->size() == 8484 ? F64(*b, kSensor + i * kEntry + 16) : -1.0;
    };
    // Tctl 45.5 -> 60 -> 40: low 40, high 60.
    tree.Set("hwmon0/temp1_input", "60000\n");
    ASSERT_TRUE(WaitFor([&] { return current(0) == 60.0; }));
    tree.Set("hwmon0/temp1_input", "40000\n");
    ASSERT_TRUE(WaitFor([&] { return current(0) == 40.0; }));
    // The unreadable input becomes readable, then unreadable again: 255 while it cannot be read,
    // its extremes kept from the readings it gave.
    tree.Set("hwmon1/temp1_input", "50000\n");
    ASSERT_TRUE(WaitFor([&] { return current(2) == 50.0; }));
    tree.Set("hwmon1/temp1_input", "garbage\n");
    ASSERT_TRUE(WaitFor([&] { return current(2) == 255.0; }));

    const Bytes b = *ReadSegment(name);
    EXPECT_DOUBLE_EQ(F64(b, kSensor + 24), 40.0);
    EXPECT_DOUBLE_EQ(F64(b, kSensor + 32), 60.0);
    EXPECT_DOUBLE_EQ(F64(b, kSensor + 2 * kEntry + 24), 50.0);
    EXPECT_DOUBLE_EQ(F64(b, kSensor + 2 * kEntry + 32), 50.0);
    EXPECT_GE(U32(b, kSensor + 40), 3u);

    EXPECT_EQ(publisher.Stop(SIGTERM), 0);
    EXPECT_FALSE(ReadSegment(name).has_value());
}

TEST(SensorPublisher, SecondPublisherIsRefusedAndTheFirstKeepsTheTable) {
    const std::string name = UniqueName();
    Running first({"--sysfs", FixtureTree(), "--interval", "0.05", "--name", name});
    ASSERT_TRUE(WaitFor([&] { return ReadSegment(name).has_value(); }));
    Running second({"--sysfs", FixtureTree(), "--name", name});
    std::optional<int> status;
    ASSERT_TRUE(WaitFor([&] { return (status = second.Ended()).has_value(); }));
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(ReadSegment(name).has_value());
    EXPECT_FALSE(first.Ended().has_value());
    EXPECT_EQ(first.Stop(SIGINT), 0);
    EXPECT_FALSE(ReadSegment(name).has_value());
}

TEST(SensorPublisher, TakesOverATableLeftByAPublisherThatDied) {
    const std::string name = UniqueName();
    {
        Running killed({"--sysfs", FixtureTree(), "--interval", "0.05", "--name", name});
        ASSERT_TRUE(WaitFor([&] { return ReadSegment(name).has_value(); }));
    }  // SIGKILL: the table stays behind
    ASSERT_TRUE(ReadSegment(name).has_value());
    Running next({"--sysfs", FixtureTree(), "--interval", "0.05", "--name", name});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(next.Ended().has_value());
    EXPECT_EQ(next.Stop(SIGTERM), 0);
    EXPECT_FALSE(ReadSegment(name).has_value());
}

TEST(SensorPublisher, OnceListsOneReadingForPeopleAndPublishesNothing) {
    // The fixture's sensors (see its README), names in full, values as the kernel gives them.
    const std::string name = UniqueName();
    const Finished run = RunToEnd("--once --sysfs '" + FixtureTree() + "' --name '" + name + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "SENSOR                   VALUE  UNIT    LOW   HIGH\n"
              "Tctl                      45.5  \u00B0C     45.5   45.5\n"
              "k10temp temp2            38.25  \u00B0C    38.25  38.25\n"
              "nct6775 temp1                -  \u00B0C        -      -\n"
              "nct6775 temp2               31  \u00B0C       31     31\n"
              "nct6775 temp10              30  \u00B0C       30     30\n"
              "Vcore voltage regulator    1.2  V       1.2    1.2\n"
              "nct6775 in1              3.312  V     3.312  3.312\n");
    EXPECT_FALSE(ReadSegment(name).has_value());
    // Without inputs: the heading alone, and a word on standard error.
    const Finished none = RunToEnd("--once --sysfs /nonexistent/hwmon 2>&1");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out,
              "torvek-sensors: no temperature or voltage inputs under /nonexistent/hwmon\n"
              "SENSOR  VALUE  UNIT  LOW  HIGH\n");
}

TEST(SensorPublisher, HelpAndVersion) {
    for (const char* word : {"-h", "--help"}) {
        const Finished run = RunToEnd(word);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: torvek-sensors ", 0), 0u) << run.out;
        size_t start = 0;
        for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LT(end - start, 80u) << run.out.substr(start, end - start);
    }
    for (const char* word : {"-V", "--version"}) {
        const Finished run = RunToEnd(word);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "torvek-sensors (TORVEK) " + std::to_string(TORVEK_VERSION_MAJOR) + "." +
                               std::to_string(TORVEK_VERSION_MINOR) + "." +
                               std::to_string(TORVEK_VERSION_PATCH) + "\n");
    }
    const std::string man = std::string(TORVEK_FIXTURES) + "/../../docs/torvek-sensors.1";
    EXPECT_TRUE(fs::exists(man));
}

TEST(SensorPublisher, BadOptionsAreRefused) {
    const struct {
        std::string options;
        std::string message;
    } cases[] = {
        {"--interval 0", "bad interval \"0\""},
        {"--interval x", "bad interval \"x\""},
        {"--name noslash", "bad shared-memory name \"noslash\""},
        {"--bogus", "unknown or incomplete option \"--bogus\""},
        {"--sysfs", "unknown or incomplete option \"--sysfs\""},
        {"\"$(printf 'x\\033[2J')\"", "unknown or incomplete option \"x\\x1B[2J\""},
    };
    for (const auto& c : cases) {
        const Finished run = RunToEnd(c.options + " 2>&1");
        EXPECT_EQ(run.status, 2) << c.options;
        EXPECT_EQ(run.out, "torvek-sensors: " + c.message + " (see torvek-sensors --help)\n");
    }
}

}  // namespace
