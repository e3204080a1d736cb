#pragma once
// A value kept in memory in masked form so that a memory scanner looking for the gold, score or a
// counter does not find the plain number. It reads and writes like the plain type: it converts to
// T, takes T on assignment and supports the usual in-place arithmetic.
//
// The mask is drawn per value and changes on every write; it never affects what the game sees.
#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace game {

namespace obscured_detail {

// A fresh 64-bit mask (splitmix64 over a process-wide counter). Not a source of game randomness:
// the masks never reach the game's results, so runs stay deterministic.
inline std::uint64_t NextMask() {
    static std::atomic<std::uint64_t> counter{0x9E3779B97F4A7C15ull ^
                                              static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&counter))};
    std::uint64_t z = counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

template <std::size_t N>
struct BitsOf;
template <>
struct BitsOf<1> {
    using type = std::uint8_t;
};
template <>
struct BitsOf<2> {
    using type = std::uint16_t;
};
template <>
struct BitsOf<4> {
    using type = std::uint32_t;
};
template <>
struct BitsOf<8> {
    using type = std::uint64_t;
};

}  // namespace obscured_detail

template <class T>
class Obscured {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "Obscured holds numbers, booleans and enums");
    using Bits = typename obscured_detail::BitsOf<sizeof(T)>::type;

public:
    using value_type = T;

    Obscured() { Store(T{}); }
    Obscured(T value) { Store(value); }  // NOLINT: implicit on purpose, it stands for a plain T
    Obscured(const Obscured& other) { Store(other.get()); }
    Obscured& operator=(const Obscured& other) {
        Store(other.get());
        return *this;
    }
    Obscured& operator=(T value) {
        Store(value);
        return *this;
    }

    T get() const { return std::bit_cast<T>(static_cast<Bits>(stored_ ^ mask_)); }
    operator T() const { return get(); }  // NOLINT: implicit on purpose

    template <class U = T, class = std::enable_if_t<std::is_arithmetic_v<U> && !std::is_same_v<U, bool>>>
    Obscured& operator+=(T d) {
        Store(static_cast<T>(get() + d));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_arithmetic_v<U> && !std::is_same_v<U, bool>>>
    Obscured& operator-=(T d) {
        Store(static_cast<T>(get() - d));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_arithmetic_v<U> && !std::is_same_v<U, bool>>>
    Obscured& operator*=(T f) {
        Store(static_cast<T>(get() * f));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>>>
    Obscured& operator++() {
        Store(static_cast<T>(get() + 1));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>>>
    T operator++(int) {
        const T old = get();
        Store(static_cast<T>(old + 1));
        return old;
    }
    template <class U = T, class = std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>>>
    Obscured& operator--() {
        Store(static_cast<T>(get() - 1));
        return *this;
    }
    template <class U = T, class = std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>>>
    T operator--(int) {
        const T old = get();
        Store(static_cast<T>(old - 1));
        return old;
    }

    // The masked form as it sits in memory (tests check that it is not the plain value).
    Bits rawStored() const { return stored_; }

private:
    void Store(T value) {
        mask_ = static_cast<Bits>(obscured_detail::NextMask());
        stored_ = static_cast<Bits>(std::bit_cast<Bits>(value) ^ mask_);
    }

    Bits mask_ = 0;
    Bits stored_ = 0;
};

using ObscuredInt = Obscured<std::int32_t>;
using ObscuredFloat = Obscured<float>;
using ObscuredBool = Obscured<bool>;

}  // namespace game
