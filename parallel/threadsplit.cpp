/*
 * Works out how many parts a job is worth and where each begins, and runs them on threads joined
 * before returning.
 */
#include "parallel/threadsplit.h"

#include <algorithm>
#include <thread>
#include <vector>

int ThreadSplit::partsFor(std::size_t count, int limit, std::size_t minItems)
{
    if (limit <= 0) {
        // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
        limit = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MaxParts);
    }
    // 100000 items at 32768 each are worth 3 parts.
    const std::size_t worth = std::max<std::size_t>(1, count / std::max<std::size_t>(1, minItems));
    return static_cast<int>(std::min<std::size_t>(worth, static_cast<std::size_t>(limit)));
}

std::size_t ThreadSplit::partBegin(std::size_t count, int parts, int part)
{
    // In two steps: count * part may exceed the range of size_t.
    const auto n = static_cast<std::size_t>(parts);
    const auto p = static_cast<std::size_t>(part);
    // 10 items in 3 parts begin at 0, 3 and 6; part 3 gives 10, the end.
    return count / n * p + count % n * p / n;
}

void ThreadSplit::run(int parts, const std::function<void(int part)>& work)
{
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(parts - 1, 0)));
    for (int part = 1; part < parts; ++part) {
        threads.emplace_back(work, part);
    }
    if (parts > 0) {
        work(0);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
