// Which sanitizers the tests are built with (g++ says so by macros, clang by __has_feature).
// The build with AddressSanitizer has UBSan too (make test).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TALLY_TESTS_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_TESTS_ADDRESS_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TALLY_TESTS_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALLY_TESTS_THREAD_SANITIZED 1
#endif
#endif

namespace support {

#ifdef TALLY_TESTS_ADDRESS_SANITIZED
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#ifdef TALLY_TESTS_THREAD_SANITIZED
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
// Either: their shadow memory fits no limit of the address space.
inline constexpr bool kSanitized = kAddressSanitized || kThreadSanitized;

} // namespace support
