// The checks of the fuzz harnesses: a property that does not hold prints itself and aborts, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vellobox::fuzz {

[[noreturn]] inline void Failed(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
  std::abort();
}

}  // namespace vellobox::fuzz

#define FUZZ_CHECK(property) \
  ((property) ? static_cast<void>(0) : ::vellobox::fuzz::Failed(#property, __FILE__, __LINE__))
