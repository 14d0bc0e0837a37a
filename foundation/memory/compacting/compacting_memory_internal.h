#pragma once

// Pieces of the compacting memory's stack scan, separated so that the
// record limit and the search can be exercised without a real stack.

#include <cstdint>

// Counts the words in [from, to) whose value lies in [lo, hi] and stores the
// first `capacity` of them in `out`, sorted ascending when all fit. Returns
// the number found, which exceeds `capacity` when some were not kept.
int FxCompactingCollectReferences(const volatile std::uintptr_t* from, const volatile std::uintptr_t* to,
                                  std::uintptr_t lo, std::uintptr_t hi, std::uintptr_t* out, int capacity);

// True when a recorded reference lies in [lo, hi]; `references` holds `count`
// sorted values. A count above `capacity` means the scan lost records, and
// then every range counts as referenced.
bool FxCompactingFindReference(const std::uintptr_t* references, int count, int capacity, std::uintptr_t lo,
                               std::uintptr_t hi);
