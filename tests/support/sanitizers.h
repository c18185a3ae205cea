// Whether the tests were built with AddressSanitizer or ThreadSanitizer,
// whose own memory and address space would swamp what some tests measure.
// g++ tells by __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang defines
// neither and answers __has_feature instead.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESTS_SANITIZED 1
#endif
#endif

#ifdef TESTS_SANITIZED
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
