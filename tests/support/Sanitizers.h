#pragma once

// Which sanitizer the build runs under, each 0 or 1 (GCC tells with
// __SANITIZE_*, clang with __has_feature).
#if defined (__SANITIZE_ADDRESS__)
 #define FERROTONE_UNDER_ASAN 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define FERROTONE_UNDER_ASAN 1
 #endif
#endif

#if defined (__SANITIZE_THREAD__)
 #define FERROTONE_UNDER_TSAN 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define FERROTONE_UNDER_TSAN 1
 #endif
#endif

#ifndef FERROTONE_UNDER_ASAN
 #define FERROTONE_UNDER_ASAN 0
#endif

#ifndef FERROTONE_UNDER_TSAN
 #define FERROTONE_UNDER_TSAN 0
#endif
