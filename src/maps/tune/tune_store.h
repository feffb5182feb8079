#pragma once
// Saving a whole tune and keeping what a save replaces. Before a file is replaced, the file as it
// was is kept as a dated restore point in a folder beside it. A note describes the version it was
// typed with: it stays beside the tune while that version is the file, and goes with it into the
// restore point when a later save replaces it. The restore points of a tune can be listed with
// their date, note and the values that differ.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_model.h"

namespace qz {

// The folder beside a tune that holds its restore points.
inline constexpr char RESTORE_FOLDER[] = "puntos_restauracion";

struct RestorePoint {
    std::filesystem::path file;
    std::string date;  // "2026-12-17 12:50:03", local time of the save that replaced the tune
    std::string note;  // empty when none was typed
    int order = 1;     // among points made within the same second
};

// Writes every changed value of `model` into `target` (model.write()), checks that the written
// bytes read back to the same values, and replaces the file in one step. When `target` already
// exists its bytes are first kept as a restore point, with the note of that version; the restore
// point's path is returned. `note` (may be empty) becomes the note of the version written.
// DataError when the tune cannot be written; FileError with the system's message.
std::optional<std::filesystem::path> save_tune(const TuneModel& model,
                                               const std::filesystem::path& target,
                                               std::string_view note = {});

// Keeps the bytes of `tune` as a restore point now; its path.
std::filesystem::path make_restore_point(const std::filesystem::path& tune, std::string_view note);

// The note of the version `tune` holds now; empty for none.
std::string current_note(const std::filesystem::path& tune);

// The restore points of `tune`, oldest first.
std::vector<RestorePoint> list_restore_points(const std::filesystem::path& tune);

// The names of the values that differ between a restore point and the current tune.
std::vector<std::string> restore_point_differences(const RestorePoint& point,
                                                   const TuneModel& current);

}  // namespace qz
