#pragma once
// The bounded history of samples shared by the reader thread (appends) and the UI thread (copies,
// clears). One std::mutex guards it and nothing but a copy happens while it is held.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

// Where a session's samples come from: a live link, or a log played again with its own times.
struct SampleSource {
    enum class Kind : std::uint8_t { none, live, replay };
    Kind kind = Kind::none;
    std::string profile;  // live: the protocol profile's name
    std::string port;     // live: the port it was opened on
    std::string file;     // replay: the log's file name
    // replay: when the log's first row was recorded, in seconds since the epoch; none when the
    // file does not tell. `start_from_file_date`: taken from the file's date, not its contents.
    std::optional<double> recorded_start;
    bool start_from_file_date = false;

    bool operator==(const SampleSource&) const = default;
};

// One source's samples: the buffer holds one session at a time, numbered from 1 as they start.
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
        std::uint64_t session = 0;  // the number of the session they belong to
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
    // Empties the buffer; the session and the running total go on.
    void clear();

    // Empties the buffer and starts the next session, from `source`.
    void start_session(SampleSource source);
    // The next sample appended starts the next session, from `source`: until a sample arrives
    // the session held stays whole (a port that fails to open leaves it to export). A
    // start_session meanwhile cancels it.
    void start_session_on_next_sample(SampleSource source);

    // The session's samples, oldest first, with its source, copied under one hold of the lock.
    struct Session {
        std::vector<Sample> samples;
        SampleSource source;
        std::uint64_t number = 0;
    };
    Session session() const;
    SampleSource source() const;

    std::size_t size() const;
    std::uint64_t total_appended() const;

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<Sample> samples_;
    std::uint64_t total_ = 0;
    SampleSource source_;
    std::uint64_t session_ = 0;
    std::optional<SampleSource> next_source_;
};

}  // namespace qz
