#pragma once

#include <cstddef>
#include <functional>

// Splits plain work over a few threads: run() calls work(part) once for
// every part and returns when all are done. The calling thread takes the
// first part itself, so a single part starts no thread. Parts must not
// share what they write. Plain code.
class ThreadSplit
{
public:
    // Items a part should have at least for its thread to pay off.
    static constexpr std::size_t MinItemsPerPart = 32768;
    // Parts beyond this add little: the work is bound by memory (a full
    // rebuild of a million points takes about 200 ms on four parts and 150
    // ms on eight on a machine of fifteen cores).
    static constexpr int MaxParts = 8;

    // Items a part of a walk over a store's maps should have at least: the
    // walk waits on memory for every item, so even a small part pays off.
    static constexpr std::size_t MinItemsPerWalk = 4096;

    // The parts worth using for count items of at least minItems each, at
    // most limit (0: as many as the machine's cores allow, up to MaxParts).
    static int partsFor(std::size_t count, int limit, std::size_t minItems = MinItemsPerPart);
    // The first item of part `part` when count items are split into parts
    // nearly equal parts.
    static std::size_t partBegin(std::size_t count, int parts, int part);
    static void run(int parts, const std::function<void(int part)>& work);
};
