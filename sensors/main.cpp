// torvek-sensors: reads the kernel's temperature and voltage inputs every interval and publishes
// them, with their lowest and highest readings since start, in the shared-memory sensor table
// that the viewer's system information window shows. Runs as an ordinary user; one publisher at a
// time; the table is removed when the publisher ends (SIGINT, SIGTERM). With --once it lists one
// reading for people instead.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "platform/printable.h"
#include "sensors/hwmon.h"
#include "sensors/listing.h"
#include "sensors/segment.h"
#include "sensors/shared_segment.h"

namespace {

using namespace torvek::sensors;

#define TORVEK_STR2(x) #x
#define TORVEK_STR(x) TORVEK_STR2(x)
constexpr const char* kVersion = TORVEK_STR(TORVEK_VERSION_MAJOR) "." TORVEK_STR(
    TORVEK_VERSION_MINOR) "." TORVEK_STR(TORVEK_VERSION_PATCH);

constexpr const char* kUsage =
    "Usage: torvek-sensors [--sysfs DIR] [--interval SECONDS] [--name NAME] [--once]\n"
    "Publishes the kernel's temperature and voltage readings in the shared-memory\n"
    "sensor table that torvek's system information window shows, until SIGINT or\n"
    "SIGTERM.\n"
    "\n"
    "  --sysfs DIR         hardware-monitor folder to read\n"
    "                      (default /sys/class/hwmon)\n"
    "  --interval SECONDS  time between readings, 0.01 to 3600 (default 1)\n"
    "  --name NAME         shared-memory name to publish under\n"
    "                      (default /$M$B$M$5$S$D$)\n"
    "  --once              take one reading, list it on standard output and end\n"
    "                      (nothing is published)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       print the program's name and version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when the table cannot be published (another\n"
    "publisher owns it) or the listing cannot be written; 2 on a usage error.\n"
    "Full documentation: man torvek-sensors\n";

struct Options {
    std::string sysfs = "/sys/class/hwmon";
    double interval = 1.0;
    std::string name = kSegmentName;
    bool once = false;
    bool help = false;
    bool version = false;
};

bool ParseInterval(std::string_view text, double* seconds) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (!(value >= 0.01 && value <= 3600)) return false;
    *seconds = value;
    return true;
}

// A shared-memory name is one '/' followed by 1 to 254 characters without '/'.
bool ValidName(std::string_view name) {
    return name.size() >= 2 && name.size() <= 255 && name[0] == '/' &&
           name.find('/', 1) == std::string_view::npos;
}

// Empty text on success, else the complaint.
std::string ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--once") {
            options->once = true;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--version" || arg == "-V") {
            options->version = true;
        } else if (arg == "--sysfs" && hasValue) {
            options->sysfs = argv[++i];
        } else if (arg == "--interval" && hasValue) {
            if (!ParseInterval(argv[++i], &options->interval))
                return "bad interval \"" + torvek::platform::Excerpt(argv[i]) + "\"";
        } else if (arg == "--name" && hasValue) {
            options->name = argv[++i];
            if (!ValidName(options->name)) {
                return "bad shared-memory name \"" + torvek::platform::Excerpt(options->name) +
                       "\"";
            }
        } else {
            return "unknown or incomplete option \"" + torvek::platform::Excerpt(arg) + "\"";
        }
    }
    return {};
}

std::string TimeText(std::time_t t) {
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The sensors found now, each carrying its extremes from earlier readings of the same input.
class Monitor {
  public:
    explicit Monitor(std::string root) : root_(std::move(root)) {}

    std::vector<SensorState> Read() {
        std::vector<SensorState> now;
        for (const Channel& channel : DiscoverChannels(root_)) {
            auto [it, fresh] = known_.try_emplace(channel.inputPath, SensorState{channel});
            it->second.channel = channel;
            Record(it->second, ReadChannel(channel));
            now.push_back(it->second);
        }
        return now;
    }

  private:
    std::string root_;
    std::map<std::string, SensorState> known_;
};

// Waits up to seconds for SIGINT or SIGTERM (blocked, so they queue); true when one came.
bool WaitForStop(const sigset_t& stops, double seconds) {
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    for (;;) {
        const int sig = sigtimedwait(&stops, nullptr, &timeout);
        if (sig > 0) return true;
        if (errno == EAGAIN) return false;
        if (errno != EINTR) return true;
    }
}

}  // namespace

// Writes text to standard output; the exit status.
int Print(const std::string& text) {
    const std::string error = torvek::platform::WriteOutput("-", text);
    if (error.empty()) return 0;
    std::cerr << "torvek-sensors: " << error << '\n';
    return 1;
}

int main(int argc, char** argv) {
    Options options;
    if (const std::string complaint = ParseOptions(argc, argv, &options); !complaint.empty()) {
        std::cerr << "torvek-sensors: " << complaint << " (see torvek-sensors --help)\n";
        return 2;
    }
    if (options.help) return Print(kUsage);
    if (options.version) return Print(std::string("torvek-sensors (TORVEK) ") + kVersion + "\n");

    Monitor monitor(options.sysfs);
    const std::string start = TimeText(std::time(nullptr));
    if (options.once) {
        const std::vector<SensorState> sensors = monitor.Read();
        if (sensors.empty()) {
            std::cerr << "torvek-sensors: no temperature or voltage inputs under "
                      << torvek::platform::Printable(options.sysfs) << '\n';
        }
        return Print(SensorListing(sensors));
    }

    // Stop requests are taken synchronously between readings.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    std::string error;
    const auto segment = SharedSegment::Open(options.name, &error);
    if (!segment) {
        std::cerr << "torvek-sensors: " << error << '\n';
        return 1;
    }
    bool warned = false;
    do {
        const std::vector<SensorState> sensors = monitor.Read();
        if (sensors.empty() && !warned) {
            std::cerr << "torvek-sensors: no temperature or voltage inputs under " << options.sysfs
                      << "; publishing an empty table\n";
            warned = true;
        }
        segment->Write(BuildSegment(sensors, start, TimeText(std::time(nullptr)), options.sysfs));
    } while (!WaitForStop(stops, options.interval));
    return 0;
}
