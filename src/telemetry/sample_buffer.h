#pragma once
// The bounded history of samples shared by the reader thread (appends) and the UI thread (copies,
// clears). One std::mutex guards it and nothing but a copy happens while it is held.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

class SampleBuffer {
public:
    static constexpr std::size_t CAPACITY = 2000;

    explicit SampleBuffer(std::size_t capacity = CAPACITY) : capacity_(capacity) {}

    // Appends, dropping the oldest beyond the capacity.
    void append(const Sample& sample);

    struct Newest {
        std::optional<Sample> sample;  // empty when the buffer is empty
        std::size_t count = 0;         // samples held now
        std::uint64_t total = 0;       // samples ever appended (clear does not reset it)
    };
    Newest newest() const;

    // What one refresh needs, copied under one hold of the lock so its parts never disagree.
    struct Snapshot {
        std::vector<Sample> recent;  // the newest `n` samples, oldest first; back() is the newest
        std::size_t count = 0;
        std::uint64_t total = 0;
        const Sample* newest() const { return recent.empty() ? nullptr : &recent.back(); }
    };
    Snapshot snapshot(std::size_t n) const;

    // The samples appended after the running total was `seen`, oldest first (those the buffer
    // still holds), with the running total now: what a consumer that runs once per tick has not
    // had yet.
    struct Fresh {
        std::vector<Sample> samples;
        std::uint64_t total = 0;
    };
    Fresh since(std::uint64_t seen) const;

    // The newest `n` samples (fewer when the buffer holds fewer), oldest first.
    std::vector<Sample> last(std::size_t n) const;
    std::vector<Sample> all() const;
    void clear();

    std::size_t size() const;
    std::uint64_t total_appended() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Sample> samples_;
    std::uint64_t total_ = 0;
};

}  // namespace qz
