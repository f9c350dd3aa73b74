#pragma once
// MORLAVINE_SANITIZED_BUILD is defined when the address or thread sanitizer
// is compiled in: their runtimes keep freed memory aside, so a test that
// measures resident memory takes the leak checker's report instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORLAVINE_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORLAVINE_SANITIZED_BUILD 1
#endif
#endif
