#pragma once

#include <cstddef>
#include <functional>

namespace kelvane {

// Runs work(i) for every i below count, with at most `limit` items running at once, the calling
// thread among them. Once an item throws, or the program is interrupted, no new item starts; the
// first exception is thrown again when every running item has finished.
void ForEachInParallel(std::size_t count, int limit, const std::function<void(std::size_t)>& work);

}  // namespace kelvane
