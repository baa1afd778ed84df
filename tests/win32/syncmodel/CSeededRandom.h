// A small random generator whose sequence depends on its seed alone, on
// every machine and library (the standard distributions do not promise
// that): a run of the randomized test replays from its seed.
#pragma once

#include <stdint.h>

class CSeededRandom
{
public:
    explicit CSeededRandom(uint64_t seed)
        : m_state(seed)
    {
    }

    // SplitMix64.
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1; 0 when n is 0.
    int Below(int n) { return n <= 0 ? 0 : (int)(Next() % (uint64_t)n); }
    int Between(int low, int high) { return low + Below(high - low + 1); }

private:
    uint64_t m_state;
};
