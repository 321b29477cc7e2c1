// A byte string of at most N bytes held as one length byte and N bytes of room.
//
// This is the form of every text the compiler handles and of the text fields of the language
// file header. Assigning keeps the first N bytes and silently drops the rest; room bytes beyond
// the current length keep whatever was there before, which the header relies on.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mivota {

template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "the length must fit one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  CountedString() = default;
  explicit CountedString(std::string_view text) { Assign(text); }

  // Sets the contents to the first N bytes of `text`; the room beyond them is left alone.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    if (n != 0) std::memmove(room_.data(), text.data(), n);
    length_ = static_cast<std::uint8_t>(n);
  }

  // Appends as much of `text` as still fits.
  void Append(std::string_view text) {
    const std::size_t n = std::min(text.size(), N - length_);
    if (n != 0) std::memmove(room_.data() + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }

  void PushBack(char c) {
    if (length_ < N) room_[length_++] = c;
  }

  // Shortens the text to `n` bytes (no effect when it is already shorter).
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  // Removes the first `n` bytes (all of them when `n` is larger).
  void RemovePrefix(std::size_t n) {
    n = std::min<std::size_t>(n, length_);
    std::memmove(room_.data(), room_.data() + n, length_ - n);
    length_ = static_cast<std::uint8_t>(length_ - n);
  }

  std::string_view view() const { return {room_.data(), length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char* data() { return room_.data(); }
  const char* data() const { return room_.data(); }
  char& operator[](std::size_t i) { return room_[i]; }
  char operator[](std::size_t i) const { return room_[i]; }
  unsigned char back() const { return static_cast<unsigned char>(room_[length_ - 1]); }

  // Sets the length without touching the room: for filling `data()` directly.
  void SetLength(std::size_t n) { length_ = static_cast<std::uint8_t>(std::min(n, N)); }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> room_{};
};

using Str255 = CountedString<255>;

}  // namespace mivota
