// The cards of an export and the contacts of an import, taken apart on every processor at
// once: each is independent of the others, and the telephone matcher costs most of their time.
#pragma once

#include <cstddef>
#include <functional>

namespace vellobox {

// Runs work(i) for every i below count, on as many threads as there are processors (a few at
// most, and none beside the caller for a little work), and returns when all have ended. Each
// work(i) writes only what belongs to i. What one throws is thrown here, once all have ended.
void InParallel(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace vellobox
