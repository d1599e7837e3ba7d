/*
 * Hands the fuzz targets their raw input as text and turns a broken rule into an abort, which
 * libFuzzer reports as a crash.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A broken rule is a finding like a crash: say which and abort.
#define FUZZ_CHECK(condition, what)                                         \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "fuzz rule broken: %s (%s)\n", what, #condition); \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

// Copies nothing: the view may hold zero bytes, has no terminator, and is valid only as long as
// data is.
inline std::string_view fuzz_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
