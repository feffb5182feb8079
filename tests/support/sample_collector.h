/*
 * The delivering thread calls the object with a sample while the test thread waits for a count;
 * one mutex guards the vector they share.
 */
#pragma once
// Collects what a transport's reader thread delivers, for tests that wait on it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "telemetry/sample.h"

namespace qz::test {

class SampleCollector {
public:
    void operator()(const Sample& s) {
        {
            std::lock_guard lock(mutex_);
            samples_.push_back(s);
        }
        arrived_.notify_all();
    }
    // Samples that arrived before the call count too; on timeout the result is false unless n are
    // held by then.
    bool wait_for_count(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return samples_.size() >= n; });
    }
    std::vector<Sample> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Sample> samples_;
};

}  // namespace qz::test
