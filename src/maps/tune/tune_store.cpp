/*
 * Saves a tune by serialising the model, parsing the result back to prove it holds the same
 * values, copying the file about to be replaced into a folder beside it, and only then replacing
 * that file. The state shared between calls lives on disk: a restore point's date and order are in
 * its file name, and notes are small text files next to the points. Saving writes these names and
 * listing takes them apart again, so both must agree on the format.
 */
#include "maps/tune/tune_store.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/system_error.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// u8string gives UTF-8 on every platform, whereas string() would give the system's narrow encoding
// on Windows. The copy only turns char8_t into char.
std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::filesystem::path folder_of(const std::filesystem::path& tune) {
    return tune.parent_path() / RESTORE_FOLDER;
}

// "<stem>-YYYYMMDD-HHMMSS" names sort by date; the date is read back from the name.
std::string stamp_now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

// Appends to the whole file name instead of swapping the extension, so points that differ only in
// extension keep separate notes.
std::filesystem::path note_of(const std::filesystem::path& point) {
    std::filesystem::path note = point;
    note += ".nota.txt";
    return note;
}

// The note of the version the tune file holds now, beside its restore points.
std::filesystem::path current_note_path(const std::filesystem::path& tune) {
    // The name has no date, and its ".nota.txt" ending makes list_restore_points pass over it.
    std::filesystem::path note = folder_of(tune) / tune.filename();
    note += ".nota.txt";
    return note;
}

}  // namespace

std::string current_note(const std::filesystem::path& tune) {
    std::error_code error;
    const std::filesystem::path path = current_note_path(tune);
    if (!std::filesystem::exists(path, error)) return {};
    try {
        // A note that cannot be read counts as no note, so it does not stop the save that asks for
        // it.
        return read_tune_bytes(path);
    } catch (const Error&) {
        return {};
    }
}

std::filesystem::path make_restore_point(const std::filesystem::path& tune, std::string_view note) {
    // Read before the folder is made, so a failed read leaves nothing new on disk.
    const std::string bytes = read_tune_bytes(tune);
    const std::filesystem::path folder = folder_of(tune);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw FileError(system_error_text(error.value(), folder));
    const std::string stem = utf8_name(tune.stem());
    const std::string extension = utf8_name(tune.extension());
    const std::string base = stem + "-" + stamp_now();
    std::filesystem::path point;
    // The first free name wins: "base-20261217-125003.xml", then "base-20261217-125003-2.xml" for
    // a second point in the same second. Earlier points are not overwritten.
    for (int n = 1;; ++n) {
        const std::string name = base + (n == 1 ? "" : "-" + text::integer(n)) + extension;
        point = folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
        if (!std::filesystem::exists(point, error)) break;
    }
    // The point goes first: if writing its note fails, what remains is a complete point that lists
    // with an empty note.
    write_file_atomically(point, bytes);
    if (!note.empty()) write_file_atomically(note_of(point), note);
    return point;
}

std::optional<std::filesystem::path> save_tune(const TuneModel& model,
                                               const std::filesystem::path& target,
                                               std::string_view note) {
    const std::string bytes = model.write();
    const TuneModel back = TuneModel::parse(bytes);
    // The equal count keeps the index within both lists; values are then compared by position, in
    // name and cells.
    bool same = back.values().size() == model.values().size();
    for (std::size_t i = 0; same && i < model.values().size(); ++i)
        same = back.values()[i].name == model.values()[i].name &&
               back.values()[i].cells == model.values()[i].cells;
    if (!same) throw DataError("El tune escrito no se lee igual; no se guarda");
    std::optional<std::filesystem::path> point;
    std::error_code error;
    // The old note must be fetched here, before the code below overwrites or removes it. A throw
    // while keeping the point leaves the target untouched.
    if (std::filesystem::exists(target, error))
        point = make_restore_point(target, current_note(target));
    write_file_atomically(target, bytes);
    const std::filesystem::path note_path = current_note_path(target);
    if (!note.empty()) {
        // On a first save no restore point was made, so the folder may not exist yet.
        std::filesystem::create_directories(note_path.parent_path(), error);
        if (error) throw FileError(system_error_text(error.value(), note_path.parent_path()));
        write_file_atomically(note_path, note);
    } else {
        // Left in place, the old note would be taken for the new version's and follow it into the
        // next restore point. An absent note is no error.
        std::filesystem::remove(note_path, error);  // the version written has no note
    }
    return point;
}

std::vector<RestorePoint> list_restore_points(const std::filesystem::path& tune) {
    std::vector<RestorePoint> points;
    const std::filesystem::path folder = folder_of(tune);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return points;
    const std::string prefix = utf8_name(tune.stem()) + "-";
    const std::string extension = utf8_name(tune.extension());
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = utf8_name(entry.path().filename());
        if (!name.starts_with(prefix) || !name.ends_with(extension) || name.ends_with(".nota.txt"))
            continue;
        // At the end of a short name substr returns fewer than 15 characters, which the size test
        // below rejects before stamp[8] is read.
        const std::string stamp = name.substr(prefix.size(), 15);  // YYYYMMDD-HHMMSS
        if (stamp.size() != 15 || stamp[8] != '-' ||
            !std::all_of(stamp.begin(), stamp.end(),
                         [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
            continue;
        // Points made within the same second carry "-2", "-3" … after the date.
        int order = 1;
        const std::string rest = name.substr(prefix.size() + 15);
        if (rest.size() > extension.size() + 1 && rest[0] == '-') {
            // For "-2.xml" with extension ".xml" this takes 6 - 1 - 4 = 1 character, "2". The
            // limit of five digits below keeps stoi within range.
            const std::string digits = rest.substr(1, rest.size() - 1 - extension.size());
            if (!digits.empty() && digits.size() < 6 &&
                std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                order = std::stoi(digits);
        }
        RestorePoint point;
        point.file = entry.path();
        point.order = order;
        point.date = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) +
                     " " + stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" +
                     stamp.substr(13, 2);
        if (std::filesystem::exists(note_of(point.file), error)) {
            // A point whose note cannot be read is still listed, with the note empty.
            try {
                point.note = read_tune_bytes(note_of(point.file));
            } catch (const Error&) {
            }
        }
        points.push_back(std::move(point));
    }
    // The dates have fixed width, so comparing them as text gives time order. The order is
    // compared as a number, which puts 10 after 2.
    std::sort(points.begin(), points.end(), [](const RestorePoint& a, const RestorePoint& b) {
        return a.date != b.date ? a.date < b.date : a.order < b.order;
    });
    return points;
}

std::vector<std::string> restore_point_differences(const RestorePoint& point,
                                                   const TuneModel& current) {
    const TuneComparison comparison = compare_tunes(TuneModel::read_file(point.file), current);
    std::vector<std::string> names;
    // Only neighbours are compared, so several differences in a row under one name give that name
    // once.
    for (const auto& difference : comparison.changed)
        if (names.empty() || names.back() != difference.name) names.push_back(difference.name);
    names.insert(names.end(), comparison.only_in_a.begin(), comparison.only_in_a.end());
    names.insert(names.end(), comparison.only_in_b.begin(), comparison.only_in_b.end());
    return names;
}

}  // namespace qz
