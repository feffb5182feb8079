#pragma once
// The whole tune in memory: every `constant` and `pcVariable` of an XML tune, as the file writes
// it, with what the definition says about each when one is given. The file is the authority for
// what it holds (its units, digits, rows and cols, the decimals of each value); the definition
// adds the class, the storage, the limits and the option lists. Edits are checked against the
// limits and the storage type and rounded to the constant's resolution; one history undoes and
// redoes them all. Writing changes only the text of the changed values: every other byte of the
// file stays as it was, in the file's own encoding.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/tune_definition.h"

namespace qz {

enum class TuneElement { constant, pc_variable };
enum class TuneValueKind { number, array, option, string };

// How the tune's value stands against the definition.
enum class DefinitionMatch { no_definition, matches, unknown, mismatch };

inline constexpr char TUNE_UNKNOWN_TEXT[] = "sin definición";
inline constexpr char TUNE_MISMATCH_TEXT[] = "no coincide con la definición";

struct TuneValue {
    std::string name;
    TuneElement element = TuneElement::constant;
    TuneValueKind kind = TuneValueKind::number;
    std::optional<int> page;  // the `page` element it sits in
    int rows = 1;             // from the file's rows/cols; 1 × 1 without them
    int cols = 1;
    std::optional<std::string> units;  // the file's attributes
    std::optional<int> digits;
    // The cells as the file writes them (numbers) or the text (one cell: option, string), UTF-8.
    std::vector<std::string> cells;
    std::vector<double> numbers;  // number and array: the cells' values
    DefinitionMatch match = DefinitionMatch::no_definition;
    std::optional<ConstantDefinition> definition;  // when the definition knows the name
    bool option_outside_list = false;              // an option text the definition does not list
    bool editable = true;  // false when markup or references sit among the value's text
    bool quoted = false;   // option and string texts written between double quotes
    // Why the value is read-only under a definition of another firmware version; empty: it is not.
    std::string locked;

    std::size_t line = 0;        // where it starts in the file
    std::size_t text_begin = 0;  // bytes of its text in the file
    std::size_t text_end = 0;

    bool can_edit() const { return editable && locked.empty(); }
    bool is_numeric() const {
        return kind == TuneValueKind::number || kind == TuneValueKind::array;
    }
    std::string_view kind_name() const;
    std::string_view element_name() const;
};

class TuneModel {
public:
    // Reads the tune bytes. DataError for XML that is not well formed (with line and column), a
    // file beyond the size or depth limits, or a document that is no tune (no `msq` root).
    static TuneModel parse(std::string_view bytes);
    // FileError with the system's message when the file cannot be read.
    static TuneModel read_file(const std::filesystem::path& path);

    // The symbols the definition's conditions should see: the tune's own <settings>, or the
    // program's defaults when it has none.
    DefinitionSettings definition_settings() const;
    // Joins the definition's metadata to every value (file order and values untouched).
    void apply_definition(const TuneDefinition& definition);
    bool has_definition() const { return has_definition_; }
    // Under a definition of another version of the firmware: every value it does not know, or
    // knows with another class, size or type, becomes read-only. Their names, in file order.
    std::vector<std::string> lock_unmatched();

    const std::vector<TuneValue>& values() const { return values_; }
    const TuneValue* find(std::string_view name) const;
    const std::optional<std::string>& signature() const { return signature_; }
    const std::set<std::string, std::less<>>& settings() const { return settings_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::string& bytes() const { return bytes_; }

    // A definition number worked out over the tune's values; nothing when it cannot be.
    std::optional<double> evaluate(const DefinitionNumber& number) const;
    // A {condition} over the tune's values: nothing when it names what the tune lacks.
    std::optional<double> evaluate(std::string_view expression) const;

    // The decimals a numeric value is shown with: the file's digits, else the definition's, else
    // those of its scale for an integer storage; nothing: as the file writes each number.
    std::optional<int> shown_digits(const TuneValue& value) const;
    // A cell of `value` (or any text it held) as the tuner reads it: a number at the value's
    // digits, a text as it is. What the file holds is not touched.
    std::string shown_text(const TuneValue& value, const std::string& cell) const;
    std::string shown_cell(const TuneValue& value, std::size_t index) const {
        return shown_text(value, value.cells[index]);
    }

    // Edits, each one step of the history. DataError with the Spanish reason when refused.
    // The value actually stored (rounded to the constant's resolution) is returned.
    double set_number(std::string_view name, std::size_t index, double value);
    void set_option(std::string_view name, std::string_view text);
    void set_string(std::string_view name, std::string_view text);
    // Several cells of one numeric value as one step (a paste, a whole table).
    void set_numbers(std::string_view name,
                     const std::vector<std::pair<std::size_t, double>>& cells);

    bool can_undo() const { return done_ > 0; }
    bool can_redo() const { return done_ < history_.size(); }
    void undo();
    void redo();

    // The names changed since the tune was read, in file order.
    std::vector<std::string> changed() const;
    // Edits not saved yet: values that differ from the last save (or the file as read).
    bool modified() const;
    // The values as they are now were written to a file.
    void mark_saved();
    // The cells of `name` as the file had them.
    const std::vector<std::string>* original_cells(std::string_view name) const;

    // The tune's bytes with every changed value written in: byte for byte the file outside the
    // changed values' text. DataError when a changed value cannot be written in the file's
    // encoding or sits among markup.
    std::string write() const;

private:
    struct CellChange {
        std::size_t value = 0;
        std::size_t cell = 0;
        std::string before;
        std::string after;
    };
    using Step = std::vector<CellChange>;

    TuneValue& editable_value(std::string_view name);
    std::string checked_cell(const TuneValue& value, double wanted, double& stored) const;
    void apply(const Step& step, bool forward);
    void push(Step step);

    std::string bytes_;
    bool single_byte_ = false;
    bool writable_ = true;
    std::string write_refusal_;
    std::optional<std::string> signature_;
    std::set<std::string, std::less<>> settings_;
    bool has_settings_ = false;
    std::vector<TuneValue> values_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::vector<std::vector<std::string>> original_;
    std::vector<std::vector<std::string>> saved_;  // empty: as read
    std::vector<std::string> warnings_;
    bool has_definition_ = false;
    std::vector<Step> history_;
    std::size_t done_ = 0;
};

// The bytes of a tune file. FileError with the system's message; DataError beyond the size limit.
std::string read_tune_bytes(const std::filesystem::path& path);

// A number cell's text at a resolution: `digits` decimals, or the shortest form.
std::string tune_number_text(double value, std::optional<int> digits);

}  // namespace qz
