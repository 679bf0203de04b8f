// Fixed-room text buffers for the record texts. Every write is bounded by the buffer's room; a
// longer text is cut, never written past the end.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace torvek::probe {

template <size_t Room>
class TextBuffer {
public:
    TextBuffer() { data_.fill('\0'); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void set(std::string_view text) {
        const size_t n = std::min(text.size(), Room);
        std::copy_n(text.data(), n, data_.data());
        data_[n] = '\0';
    }
    void append(std::string_view text) { set(std::string(view()) + std::string(text)); }
    const char* c_str() const { return data_.data(); }
    std::string_view view() const { return std::string_view(data_.data()); }
    bool empty() const { return data_[0] == '\0'; }
    static constexpr size_t room() { return Room; }

private:
    std::array<char, Room + 1> data_;
};

}  // namespace torvek::probe
