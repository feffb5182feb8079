#pragma once
// The bench simulator's random numbers. Written out here rather than taken from <random>: the
// standard distributions may differ between library versions, and a seed must give the same run.

#include <cstdint>

namespace qz::sim {

// splitmix64: tiny, fast and good enough for noise and a driver's whims.
class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next_u64() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double uniform() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }
    // In [low, high).
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    // In [0, n).
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next_u64() % n; }
    // Roughly normal, mean 0 and standard deviation 1 (sum of four uniforms; bounded by ±3.5).
    double noise() {
        const double sum = uniform() + uniform() + uniform() + uniform();
        return (sum - 2.0) * 1.7320508075688772;
    }

private:
    std::uint64_t state_;
};

}  // namespace qz::sim
