/*
 * Keeps the newest samples of one session in a deque guarded by a mutex, next to a running total
 * that only grows. Readers get copies, so later appends do not change what they hold. A new
 * session starts at once or with the next append. As clearing leaves the total alone, a consumer
 * can hand the total from one since() call to the next.
 */
#include "telemetry/sample_buffer.h"

namespace qz {

void SampleBuffer::append(const Sample& sample) {
    std::lock_guard lock(mutex_);
    // The switch and the first new sample share one hold of the lock, so no reader sees the new
    // source with old samples.
    if (next_source_) {
        samples_.clear();
        source_ = std::move(*next_source_);
        next_source_.reset();
        ++session_;
    }
    samples_.push_back(sample);
    // One pop is enough, since each append adds a single sample.
    if (samples_.size() > capacity_) samples_.pop_front();
    ++total_;
}

SampleBuffer::Newest SampleBuffer::newest() const {
    std::lock_guard lock(mutex_);
    Newest result;
    if (!samples_.empty()) result.sample = samples_.back();
    result.count = samples_.size();
    result.total = total_;
    return result;
}

SampleBuffer::Snapshot SampleBuffer::snapshot(std::size_t n) const {
    Snapshot result;
    // Reserving before the lock keeps this allocation out of the time the mutex is held.
    result.recent.reserve(n);
    std::lock_guard lock(mutex_);
    const std::size_t take = n < samples_.size() ? n : samples_.size();
    result.recent.assign(samples_.end() - static_cast<std::ptrdiff_t>(take), samples_.end());
    result.count = samples_.size();
    result.total = total_;
    result.session = session_;
    return result;
}

SampleBuffer::Fresh SampleBuffer::since(std::uint64_t seen) const {
    Fresh result;
    std::lock_guard lock(mutex_);
    result.total = total_;
    // With a total of 2500 and 2000 held, a seen of 2450 gives the newest 50, and a seen of 100
    // gives all 2000, as the rest are gone. A seen above the total gives 0 instead of wrapping
    // round.
    const std::uint64_t waiting = total_ > seen ? total_ - seen : 0;
    const std::size_t take =
        waiting < samples_.size() ? static_cast<std::size_t>(waiting) : samples_.size();
    result.samples.assign(samples_.end() - static_cast<std::ptrdiff_t>(take), samples_.end());
    return result;
}

std::vector<Sample> SampleBuffer::last(std::size_t n) const {
    std::lock_guard lock(mutex_);
    const std::size_t take = n < samples_.size() ? n : samples_.size();
    return std::vector<Sample>(samples_.end() - static_cast<std::ptrdiff_t>(take), samples_.end());
}

std::vector<Sample> SampleBuffer::all() const {
    std::lock_guard lock(mutex_);
    return std::vector<Sample>(samples_.begin(), samples_.end());
}

void SampleBuffer::clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
}

void SampleBuffer::start_session(SampleSource source) {
    std::lock_guard lock(mutex_);
    samples_.clear();
    source_ = std::move(source);
    // A source left waiting would make the next append end the session started here.
    next_source_.reset();
    ++session_;
}

void SampleBuffer::start_session_on_next_sample(SampleSource source) {
    std::lock_guard lock(mutex_);
    next_source_ = std::move(source);
}

SampleBuffer::Session SampleBuffer::session() const {
    std::lock_guard lock(mutex_);
    return Session{std::vector<Sample>(samples_.begin(), samples_.end()), source_, session_};
}

SampleSource SampleBuffer::source() const {
    std::lock_guard lock(mutex_);
    return source_;
}

std::size_t SampleBuffer::size() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

std::uint64_t SampleBuffer::total_appended() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace qz
