// Random cases that every target can express: trees of 8.3 names in mixed
// case, and names lists that reach them, miss them and break DOS's rules.
#pragma once

#include "cases.h"

#include <stdint.h>

#include <string>

// A random source that gives the same numbers on every machine, as the
// standard distributions need not.
struct Rng {
    uint64_t state;
    uint64_t next();
    size_t below(size_t n); // 0 to n - 1
    bool chance(unsigned percent);
};

// Case number k of the run from seed: one case alone is made again from
// both numbers, without the cases before it.
Case random_case(uint64_t seed, uint64_t k);

// The bytes as a C++ string literal.
std::string quoted(const std::string &bytes);
