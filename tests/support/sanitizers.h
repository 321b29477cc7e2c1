// Test support: whether the tests and the programs they run are built with AddressSanitizer,
// whose shadow memory needs far more address space than any limit a test sets.
#pragma once

namespace mivota::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace mivota::test
