// The vocabulary of the library's decision tables: bit fields of register values, and conditions
// on one number (a family, model, stepping, brand index, platform id, extended model or cache
// size). A table is an array of rows, each row a few conditions and a result, read from the top:
// the first row whose conditions all hold decides.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace torvek::probe {

// Bits hi..lo of a 32-bit register value, as a number.
constexpr uint32_t Bits(uint32_t value, int hi, int lo) {
    const uint32_t mask = hi - lo >= 31 ? 0xFFFFFFFFu : (1u << (hi - lo + 1)) - 1;
    return (value >> lo) & mask;
}

// Bit n of a 32-bit register value.
constexpr bool Bit(uint32_t value, int n) {
    return ((value >> n) & 1u) != 0;
}

// A condition on one number: it holds for the listed values and for the values of a range; a
// negated condition holds for every other value.
class Match {
  public:
    static constexpr size_t kMaxValues = 12;

    constexpr bool operator()(int v) const {
        bool in = v >= lo_ && v <= hi_;
        for (size_t i = 0; i < count_; ++i) in = in || values_[i] == v;
        return in != negate_;
    }

    friend constexpr Match Any();
    friend constexpr Match Is(std::initializer_list<int> values);
    friend constexpr Match Range(int lo, int hi);
    friend constexpr Match Not(std::initializer_list<int> values);

  private:
    std::array<int, kMaxValues> values_{};
    size_t count_ = 0;
    int lo_ = 1, hi_ = 0;  // an empty range
    bool negate_ = false;
};

// Every value.
constexpr Match Any() {
    Match m;
    m.negate_ = true;
    return m;
}

// One of the values.
constexpr Match Is(std::initializer_list<int> values) {
    Match m;
    for (int v : values) {
        if (m.count_ == Match::kMaxValues) throw "a condition holds at most kMaxValues values";
        m.values_[m.count_++] = v;
    }
    return m;
}

// lo to hi, both included.
constexpr Match Range(int lo, int hi) {
    Match m;
    m.lo_ = lo;
    m.hi_ = hi;
    return m;
}

// lo and above; hi and below.
constexpr Match From(int lo) {
    return Range(lo, INT_MAX);
}
constexpr Match UpTo(int hi) {
    return Range(INT_MIN, hi);
}

// Any value but these.
constexpr Match Not(std::initializer_list<int> values) {
    Match m = Is(values);
    m.negate_ = true;
    return m;
}

// The first row of a table (an array or a span of rows) for which holds(row) is true; null when
// there is none.
template <typename Rows, typename Holds>
constexpr auto FirstRow(const Rows& rows, Holds&& holds) -> decltype(&*std::begin(rows)) {
    for (const auto& row : rows) {
        if (holds(row)) return &row;
    }
    return nullptr;
}

}  // namespace torvek::probe
