// The hardware monitor's shared memory is written by another program: whatever its size and
// bytes, reading it as the viewer does (copy, index counts, sensor entries and their value texts)
// must never crash, and a copy never reaches past what was read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/emulated.h"
#include "viewer/core/format.h"
#include "viewer/windows/system_sources.h"

namespace {

using namespace torvek;

// A machine whose monitor segment holds the fuzz input.
class SegmentMachine : public platform::EmulatedMachine {
  public:
    explicit SegmentMachine(std::vector<uint8_t> bytes)
        : EmulatedMachine(platform::MachineProfile{}), bytes_(std::move(bytes)) {}
    std::optional<std::vector<uint8_t>> readSharedMemory(const std::string&, size_t size) override {
        if (bytes_.empty()) return std::nullopt;
        std::vector<uint8_t> copy(
            bytes_.begin(),
            bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes_.size())));
        return copy;
    }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SegmentMachine machine(std::vector<uint8_t>(data, data + size));
    viewer::SystemSources sources;
    viewer::Bool16 loaded = viewer::kFalse;
    const viewer::Mbm5Snapshot snap = sources.ReadMBM5(machine, loaded);
    if ((loaded == viewer::kTrue) != (size > 0)) __builtin_trap();
    // Nothing beyond the copied part, and nothing beyond what the segment held.
    for (size_t i = std::min(size, viewer::Mbm5Snapshot::kCopied); i < snap.bytes.size(); ++i) {
        if (snap.bytes[i] != 0) __builtin_trap();
    }
    for (int i = -1; i <= 10; ++i) (void)snap.indexCount(i);
    for (int i = -1; i <= viewer::Mbm5Snapshot::kSensorCount; ++i) {
        const viewer::Mbm5Sensor s = snap.sensor(i);
        if (s.Name.size() != (i >= 0 && i < viewer::Mbm5Snapshot::kSensorCount ? 12u : 0u))
            __builtin_trap();
        for (double v : {s.Current, s.Low, s.High}) {
            (void)viewer::FormatMask(v, "###.##");
            (void)viewer::FormatMask(v, " #.##");
            (void)viewer::FloatText(static_cast<float>(v));
        }
        (void)viewer::CleanText(s.Name);
    }
    return 0;
}
