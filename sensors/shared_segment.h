// The publisher's shared-memory segment: created (or taken over from a publisher that died) and
// held under an exclusive lock, so only one publisher writes it; removed when the owner ends.
#pragma once

#include <memory>
#include <string>

#include "sensors/segment.h"

namespace torvek::sensors {

class SharedSegment {
  public:
    // Opens the segment for publishing; empty with *error set when it cannot be created or another
    // publisher holds it.
    static std::unique_ptr<SharedSegment> Open(const std::string& name, std::string* error);
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    void Write(const SegmentBytes& bytes);

  private:
    SharedSegment(std::string name, int fd, void* view);
    std::string name_;
    int fd_;
    void* view_;
};

}  // namespace torvek::sensors
