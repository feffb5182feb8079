/*
 * Keeps a tune as its original bytes plus the values decoded from them, and saves by splicing
 * changed texts into those bytes. parse records where each value's text lies, and apply_definition
 * then ties values to a definition that supplies kinds, options, limits and digits. Setters pass
 * through editable_value and their checks to push, which applies the change and records it for
 * undo and redo. values_, original_, index_ and the history refer to values by position, so the
 * order set by parse must not change afterwards.
 */
#include "maps/tune/tune_model.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "definitions/expression.h"
#include "maps/tune/tune_import.h"
#include "maps/tune/tune_xml_scan.h"
#include "maps/tune/xml_lead.h"
#include "platform/system_error.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

std::string_view trim_xml(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> tokens_of(std::string_view text) {
    // The tokens are views into `text` and must not outlive it; value_of copies them into strings.
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) ++end;
        tokens.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

// A value as the file holds it: a number, an array of rows × cols numbers, or a text (quoted or
// not). `file` is the tune's bytes.
TuneValue value_of(const TuneXmlValue& found, std::string_view file) {
    TuneValue value;
    value.element = found.pc_variable ? TuneElement::pc_variable : TuneElement::constant;
    value.name = found.name;
    value.page = found.page;
    // Either attribute alone makes the value an array, with the absent one taken as 1: rows 16
    // without cols is 16×1.
    const bool has_rows = found.rows || found.cols;
    value.rows = found.rows.value_or(1);
    value.cols = found.cols.value_or(1);
    value.units = found.units;
    value.digits = found.digits;
    value.line = found.line;
    value.text_begin = found.text_begin;
    value.text_end = found.text_end;
    // With markup or entities the decoded text no longer corresponds to the raw bytes, so write
    // could not tell which bytes belong to which cell.
    value.editable =
        !found.has_markup() && found.bytes_in(file).find_first_of("<&") == std::string_view::npos;

    const std::string_view text = trim_xml(found.text);
    const auto tokens = tokens_of(text);
    // A text that opens with a quote stays a text even if digits follow, since option labels can
    // look like numbers.
    bool numeric = !tokens.empty() && !(text.size() >= 2 && text.front() == '"');
    std::vector<double> numbers;
    for (auto t : tokens) {
        const auto number = text::parse_decimal(t);
        if (!number) {
            numeric = false;
            break;
        }
        numbers.push_back(*number);
    }
    // The count must be exact: 16×16 needs 256 numbers, and with 255 the whole text is kept as a
    // string. A declared 1×1 is an array, not a number.
    const std::size_t expected = std::size_t(value.rows) * std::size_t(value.cols);
    if (numeric && has_rows && numbers.size() == expected) {
        value.kind = TuneValueKind::array;
    } else if (numeric && !has_rows && numbers.size() == 1) {
        value.kind = TuneValueKind::number;
    } else {
        value.kind = TuneValueKind::string;
        // The declared shape is dropped because a text fills a single cell.
        value.rows = 1;
        value.cols = 1;
        // The quotes are taken off the cell and remembered here so that write can put them back.
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        value.quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
        value.cells = {std::string(value.quoted ? text.substr(1, text.size() - 2) : text)};
        return value;
    }
    value.numbers = std::move(numbers);
    // Cells keep the file's own spelling, such as "1.50", so an untouched cell equals its original
    // text exactly.
    for (auto t : tokens) value.cells.emplace_back(t);
    return value;
}

// UTF-8 text in the file's encoding, or nothing when a character cannot be written there.
std::optional<std::string> encoded(std::string_view utf8, bool single_byte) {
    if (!single_byte) return std::string(utf8);
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    // Each character up to U+00FF becomes the byte of the same number: "é" (U+00E9) is written as
    // E9. "€" (U+20AC) has no such byte and makes the whole text unwritable, as do the surrogate
    // halves of characters beyond U+FFFF.
    for (QChar c : text) {
        if (c.unicode() > 0xFF) return std::nullopt;
        out += static_cast<char>(c.unicode());
    }
    return out;
}

// Counts the decimals a scale needs in its shortest text: 0.1 gives 1, 0.25 gives 2 and 100 gives
// 0. A scale written with an exponent gets a fixed 6.
int decimals_of(double scale) {
    const std::string text = text::shortest(std::fabs(scale));
    if (text.find('e') != std::string::npos) return 6;
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return 0;
    const std::string_view decimals = std::string_view(text).substr(point + 1);
    return decimals == "0" ? 0 : static_cast<int>(decimals.size());
}

std::string number_for_message(double value) {
    return text::shortest(value);
}

}  // namespace

std::string read_tune_bytes(const std::filesystem::path& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Cleared so that an old error is not reported for this file; EIO stands in when opening fails
    // without setting errno.
    errno = 0;
#ifdef _WIN32
    std::unique_ptr<std::FILE, Closer> file(_wfopen(path.c_str(), L"rb"));
#else
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) throw FileError(system_error_text(errno != 0 ? errno : EIO, path));
    std::string bytes;
    char buffer[1 << 16];
    // Reading stops at the first chunk that passes the limit, which bounds the memory used for a
    // huge file. A file of exactly the limit is still accepted.
    while (bytes.size() <= TUNE_MAX_BYTES) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        // A short read means either the end of the file or a failure, and ferror tells them apart;
        // otherwise a truncated tune would pass as complete.
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) throw FileError(system_error_text(EIO, path));
            break;
        }
    }
    if (bytes.size() > TUNE_MAX_BYTES)
        throw DataError("El tune es demasiado grande: más de " +
                        text::integer(static_cast<std::int64_t>(TUNE_MAX_BYTES / (1024 * 1024))) +
                        " MB");
    return bytes;
}

std::string tune_number_text(double value, std::optional<int> digits) {
    // The clamp keeps a negative or huge digits attribute from reaching the formatter.
    if (digits) return text::fixed(value, std::clamp(*digits, 0, 17));
    return text::shortest(value);
}

std::string_view TuneValue::kind_name() const {
    static constexpr std::string_view NAMES[] = {"number", "array", "option", "string"};
    return NAMES[static_cast<int>(kind)];
}

std::string_view TuneValue::element_name() const {
    return element == TuneElement::constant ? "constant" : "pcVariable";
}

TuneModel TuneModel::parse(std::string_view bytes) {
    // Checked here as well as in read_tune_bytes, since callers can pass bytes that did not come
    // from a file.
    if (bytes.size() > TUNE_MAX_BYTES)
        throw DataError("El tune es demasiado grande: más de " +
                        text::integer(static_cast<std::int64_t>(TUNE_MAX_BYTES / (1024 * 1024))) +
                        " MB");
    TuneModel model;
    // The model keeps its own copy, and values store offsets into it rather than views, so they
    // stay valid when the model is moved.
    model.bytes_ = std::string(bytes);
    const std::string_view all = model.bytes_;
    const TuneXmlScan scan = scan_tune_xml(all);
    // Tested before throw_if_unreadable, so a file with another root gets this message even if it
    // is also malformed. A missing root is tested after it, so that the reader's own error comes
    // first.
    if (scan.root && *scan.root != "msq")
        throw DataError("El archivo no es un tune: su raíz no es msq");
    scan.throw_if_unreadable();
    if (!scan.root) throw DataError("El archivo no es un tune: su raíz no es msq");

    model.single_byte_ = scan.encoding == TuneXmlEncoding::single_byte;
    // Such a tune can still be read and edited in memory; write throws this refusal once a value
    // differs from the file.
    if (scan.encoding == TuneXmlEncoding::other) {
        model.writable_ = false;
        model.write_refusal_ = scan.encoding_refusal();
    }
    model.signature_ = scan.signature;
    model.has_settings_ = scan.has_settings;
    model.settings_.insert(scan.settings.begin(), scan.settings.end());
    for (const TuneXmlValue& found : scan.values) {
        if (found.inside_value) continue;  // markup of the value around it
        TuneValue value = value_of(found, all);
        // The first value of a name wins. A repeated one is left out of values_, but its bytes
        // stay in bytes_ and are written back as they were.
        if (model.index_.contains(value.name)) {
            model.warnings_.push_back("El nombre " + value.name + " se repite en el tune (línea " +
                                      text::integer(std::int64_t(value.line)) +
                                      "); se usa el primero");
            continue;
        }
        // The index is taken before the push, so it is the position the value is about to get;
        // original_ grows in step with values_.
        model.index_.emplace(value.name, model.values_.size());
        model.original_.push_back(value.cells);
        model.values_.push_back(std::move(value));
    }
    return model;
}

TuneModel TuneModel::read_file(const std::filesystem::path& path) {
    return parse(read_tune_bytes(path));
}

DefinitionSettings TuneModel::definition_settings() const {
    // A tune without settings gets the default DefinitionSettings rather than empty ones.
    if (!has_settings_ || settings_.empty()) return {};
    DefinitionSettings settings;
    // The tune's own symbols replace any defaults instead of adding to them.
    settings.set.clear();
    settings.unset.clear();
    for (const auto& symbol : settings_) settings.set.insert(symbol);
    return settings;
}

void TuneModel::apply_definition(const TuneDefinition& definition) {
    has_definition_ = true;
    for (TuneValue& value : values_) {
        const ConstantDefinition* constant = definition.constants.find(value.name);
        // Reset for each value so that applying a second definition leaves no flag from the first.
        value.option_outside_list = false;
        if (!constant) {
            value.match = DefinitionMatch::unknown;
            value.definition.reset();
            // An option has no meaning without its list, so it goes back to being a plain text.
            if (value.kind == TuneValueKind::option) value.kind = TuneValueKind::string;
            continue;
        }
        bool matches = false;
        switch (constant->kind) {
            case ConstantClass::scalar:
                matches = value.kind == TuneValueKind::number;
                break;
            case ConstantClass::array: {
                const bool same =
                    value.rows == constant->tune_rows() && value.cols == constant->tune_cols();
                // A one-dimensional array may also lie on its side: a constant of 16×1 accepts
                // 1×16 from the tune.
                const bool turned = !constant->two_dimensional && value.rows == 1 &&
                                    value.cols == constant->tune_rows();
                matches = value.kind == TuneValueKind::array && (same || turned);
                break;
            }
            case ConstantClass::bits:
                // Option is accepted next to string because an earlier call may already have
                // converted the value. An unquoted text does not match.
                matches =
                    (value.kind == TuneValueKind::string || value.kind == TuneValueKind::option) &&
                    value.quoted;
                if (matches) {
                    value.kind = TuneValueKind::option;
                    const auto& options = constant->options;
                    // A label missing from the list still counts as a match and is just flagged.
                    value.option_outside_list =
                        std::find(options.begin(), options.end(), value.cells[0]) == options.end();
                }
                break;
            case ConstantClass::string:
                matches =
                    value.kind == TuneValueKind::string || value.kind == TuneValueKind::option;
                if (matches) value.kind = TuneValueKind::string;
                break;
        }
        value.match = matches ? DefinitionMatch::matches : DefinitionMatch::mismatch;
        // Copied even on a mismatch, so code that takes limits, digits or lengths from it must
        // test `match` first.
        value.definition = *constant;
    }
}

// Relies on the `match` results of apply_definition, so call it after that.
std::vector<std::string> TuneModel::lock_unmatched() {
    std::vector<std::string> names;
    for (TuneValue& value : values_) {
        if (value.match == DefinitionMatch::matches) continue;
        // The text is both the lock and its explanation: editable_value refuses a value whose
        // `locked` is not empty and throws this message.
        value.locked = value.match == DefinitionMatch::unknown
                           ? "La definición de otra versión no conoce " + value.name +
                                 "; queda de solo lectura"
                           : "La definición de otra versión describe " + value.name +
                                 " con otro tamaño o tipo; queda de solo lectura";
        names.push_back(value.name);
    }
    return names;
}

const TuneValue* TuneModel::find(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &values_[found->second];
}

std::optional<double> TuneModel::evaluate(std::string_view expression) const {
    std::vector<double> inputs;
    // Each name that resolves appends its current value to `inputs` and returns its position
    // there, which is how the compiled expression finds it when evaluated.
    const auto resolve = [&](std::string_view name) -> std::optional<std::uint32_t> {
        const TuneValue* value = find(name);
        if (!value) return std::nullopt;
        double number = std::nan("");
        if (value->kind == TuneValueKind::number) {
            number = value->numbers[0];
        } else if (value->kind == TuneValueKind::option && value->definition) {
            const auto& options = value->definition->options;
            const auto at = std::find(options.begin(), options.end(), value->cells[0]);
            if (at == options.end()) return std::nullopt;
            // An option counts as its position in the definition's list, so the third label is 2.
            // A label outside the list has no number.
            number = static_cast<double>(at - options.begin());
        } else {
            return std::nullopt;
        }
        inputs.push_back(number);
        return static_cast<std::uint32_t>(inputs.size() - 1);
    };
    const auto compiled = Expression::compile(expression, resolve);
    if (!compiled) return std::nullopt;
    const double result = compiled->evaluate(inputs, 0.0);
    // NaN is reported as no value, so callers can fall back with value_or or skip a limit.
    if (std::isnan(result)) return std::nullopt;
    return result;
}

std::optional<double> TuneModel::evaluate(const DefinitionNumber& number) const {
    if (number.value) return number.value;
    if (number.is_expression()) return evaluate(std::string_view(number.expression));
    return std::nullopt;
}

std::optional<int> TuneModel::shown_digits(const TuneValue& value) const {
    if (!value.is_numeric()) return std::nullopt;
    // The tune's own digits come first, then the definition's, and last the decimals of the scale:
    // a scale of 0.1 shows one decimal. Floating-point storage has no fixed step, so it gets none
    // from its scale.
    if (value.digits) return value.digits;
    const ConstantDefinition* constant =
        value.match == DefinitionMatch::matches && value.definition ? &*value.definition : nullptr;
    if (!constant) return std::nullopt;
    if (constant->digits) return constant->digits;
    if (constant->type == StorageType::f32) return std::nullopt;
    const double scale = evaluate(constant->scale).value_or(1.0);
    if (scale == 0 || !std::isfinite(scale)) return std::nullopt;
    return decimals_of(scale);
}

std::string TuneModel::shown_text(const TuneValue& value, const std::string& cell) const {
    const std::optional<int> digits = shown_digits(value);
    // Whenever no digits apply or the cell is not a finite number, the file's own text is shown.
    // With 2 digits "1.5" is shown as "1.50", and the stored cell stays as it was.
    if (!digits) return cell;
    const auto number = text::parse_decimal(cell);
    if (!number || !std::isfinite(*number)) return cell;
    return tune_number_text(*number, digits);
}

// The common gate of the setters: it throws for an unknown name, a locked value or a text that
// write could not replace, before anything changes.
TuneValue& TuneModel::editable_value(std::string_view name) {
    const auto found = index_.find(name);
    if (found == index_.end())
        throw DataError("El tune no tiene la constante " + std::string(name));
    TuneValue& value = values_[found->second];
    if (!value.locked.empty()) throw DataError(value.locked);
    if (!value.editable)
        throw DataError("La constante " + value.name +
                        " tiene marcas o entidades en su texto; no se puede editar");
    return value;
}

// Changes nothing in the model: it returns the text to store and puts into `stored` the number
// which that text reads back as.
std::string TuneModel::checked_cell(const TuneValue& value, double wanted, double& stored) const {
    if (!std::isfinite(wanted))
        throw DataError("El valor de " + value.name + " no es un número finito");
    const ConstantDefinition* constant =
        value.match == DefinitionMatch::matches && value.definition ? &*value.definition : nullptr;
    std::optional<int> digits = value.digits;
    if (!digits && constant) digits = constant->digits;
    if (constant) {
        const auto low = evaluate(constant->low);
        const auto high = evaluate(constant->high);
        // A limit that cannot be evaluated is not enforced, and shows as a dash in the message.
        if ((low && wanted < *low) || (high && wanted > *high))
            throw DataError("El valor " + number_for_message(wanted) + " de " + value.name +
                            " está fuera de sus límites (" +
                            (low ? number_for_message(*low) : std::string("—")) + " … " +
                            (high ? number_for_message(*high) : std::string("—")) + ")");
        const double scale = evaluate(constant->scale).value_or(1.0);
        const double translate = evaluate(constant->translate).value_or(0.0);
        if (scale != 0 && std::isfinite(scale)) {
            // Inverse of (raw + translate) × scale. With scale 0.1 and translate 0, 12.34 gives
            // 123.4, which rounds to 123 for an integer type.
            double raw = wanted / scale - translate;
            const bool integer = constant->type != StorageType::f32;
            if (integer) raw = std::round(raw);
            const TypeRange range = type_range(constant->type);
            // Tested after rounding, so 255.4 still fits a type that ends at 255.
            if (raw < range.low || raw > range.high)
                throw DataError("El valor " + number_for_message(wanted) + " de " + value.name +
                                " no cabe en su tipo " +
                                std::string(storage_type_name(constant->type)) + " (" +
                                number_for_message((range.low + translate) * scale) + " … " +
                                number_for_message((range.high + translate) * scale) + ")");
            // Without declared digits the text takes the value the storage can hold: the 123 above
            // goes back to 12.3. With declared digits the wanted value is formatted as it is.
            if (!digits && integer) {
                const double at_resolution = (raw + translate) * scale;
                const std::string text = text::fixed(at_resolution, decimals_of(scale));
                stored = text::parse_decimal(text).value_or(at_resolution);
                return text;
            }
        }
    }
    const std::string text = tune_number_text(wanted, digits);
    // Read back from the text so that the caller gets what was kept: 12.34 with one digit gives
    // 12.3.
    stored = text::parse_decimal(text).value_or(wanted);
    return text;
}

double TuneModel::set_number(std::string_view name, std::size_t index, double wanted) {
    TuneValue& value = editable_value(name);
    if (!value.is_numeric()) throw DataError("La constante " + value.name + " no es numérica");
    if (index >= value.cells.size())
        throw DataError("La constante " + value.name + " no tiene la celda " +
                        text::integer(std::int64_t(index)));
    double stored = 0;
    std::string text = checked_cell(value, wanted, stored);
    const std::size_t at = index_.find(name)->second;
    // An edit that yields the same text makes no step, so it neither adds an undo entry nor
    // discards the steps waiting for redo.
    if (value.cells[index] != text)
        push({CellChange{at, index, value.cells[index], std::move(text)}});
    return stored;
}

void TuneModel::set_numbers(std::string_view name,
                            const std::vector<std::pair<std::size_t, double>>& cells) {
    TuneValue& value = editable_value(name);
    if (!value.is_numeric()) throw DataError("La constante " + value.name + " no es numérica");
    const std::size_t at = index_.find(name)->second;
    // All cells are checked before the single push, so an exception on any of them leaves the tune
    // unchanged, and one undo takes back the whole batch.
    Step step;
    for (const auto& [index, wanted] : cells) {
        if (index >= value.cells.size())
            throw DataError("La constante " + value.name + " no tiene la celda " +
                            text::integer(std::int64_t(index)));
        double stored = 0;
        std::string text = checked_cell(value, wanted, stored);
        if (value.cells[index] != text)
            step.push_back({at, index, value.cells[index], std::move(text)});
    }
    if (!step.empty()) push(std::move(step));
}

void TuneModel::set_option(std::string_view name, std::string_view text) {
    TuneValue& value = editable_value(name);
    if (value.kind != TuneValueKind::option && value.kind != TuneValueKind::string)
        throw DataError("La constante " + value.name + " no es una opción");
    if (value.kind == TuneValueKind::option && value.definition) {
        const auto& options = value.definition->options;
        // "INVALID" is refused even when the list contains it.
        if (text == "INVALID" || std::find(options.begin(), options.end(), text) == options.end())
            throw DataError("La opción «" + std::string(text) + "» no existe para " + value.name);
    }
    set_string(name, text);
}

void TuneModel::set_string(std::string_view name, std::string_view text) {
    TuneValue& value = editable_value(name);
    if (value.is_numeric()) throw DataError("La constante " + value.name + " es numérica");
    // write inserts the text without escaping it, so these characters would become markup or close
    // the quotes early.
    if (text.find_first_of("\"<&") != std::string_view::npos)
        throw DataError("El texto de " + value.name + " no puede llevar comillas, «<» ni «&»");
    // The length is counted in UTF-16 units and not in bytes, so "ñ" counts as 1 although it takes
    // two bytes in UTF-8.
    if (value.definition && value.definition->kind == ConstantClass::string &&
        value.match == DefinitionMatch::matches &&
        QString::fromUtf8(text.data(), qsizetype(text.size())).size() > value.definition->length)
        throw DataError("El texto de " + value.name + " pasa de " +
                        text::integer(value.definition->length) + " caracteres");
    const std::size_t at = index_.find(name)->second;
    if (value.cells[0] != text) push({CellChange{at, 0, value.cells[0], std::string(text)}});
}

void TuneModel::apply(const Step& step, bool forward) {
    for (const CellChange& change : step) {
        TuneValue& value = values_[change.value];
        const std::string& text = forward ? change.after : change.before;
        value.cells[change.cell] = text;
        // The decoded number, or the flag for an unlisted option, is brought up to date with the
        // text, because readers use it without parsing the cell again.
        if (value.is_numeric())
            value.numbers[change.cell] =
                text::parse_decimal(text).value_or(value.numbers[change.cell]);
        else if (value.kind == TuneValueKind::option && value.definition) {
            const auto& options = value.definition->options;
            value.option_outside_list =
                std::find(options.begin(), options.end(), text) == options.end();
        }
    }
}

void TuneModel::push(Step step) {
    // Drops the undone steps, since they no longer follow from the new state. With three steps and
    // two undone, done_ is 1: the history is cut to 1 and the new step makes it 2.
    history_.resize(done_);
    apply(step, true);
    history_.push_back(std::move(step));
    done_ = history_.size();
}

void TuneModel::undo() {
    if (!can_undo()) return;
    // Steps before done_ are applied and those from it on are undone. That is why undo lowers the
    // index before using it and redo raises it afterwards.
    apply(history_[--done_], false);
}

void TuneModel::redo() {
    if (!can_redo()) return;
    apply(history_[done_++], true);
}

std::vector<std::string> TuneModel::changed() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (values_[i].cells != original_[i]) names.push_back(values_[i].name);
    return names;
}

bool TuneModel::modified() const {
    // Until the first mark_saved the file's own texts are the reference, and after it the saved
    // ones, so undoing past a save counts as modified.
    const auto& reference = saved_.empty() ? original_ : saved_;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (values_[i].cells != reference[i]) return true;
    return false;
}

void TuneModel::mark_saved() {
    // original_ is left alone on purpose: write compares with it to find what differs from bytes_,
    // which still holds the bytes first parsed.
    saved_.clear();
    saved_.reserve(values_.size());
    for (const TuneValue& value : values_) saved_.push_back(value.cells);
}

const std::vector<std::string>* TuneModel::original_cells(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &original_[found->second];
}

std::string TuneModel::write() const {
    std::string out;
    out.reserve(bytes_.size() + 64);
    std::size_t copied = 0;
    const std::string_view all = bytes_;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const TuneValue& value = values_[i];
        // Unchanged values are left to the bulk copies, so a tune without edits comes out byte for
        // byte as it came in, even in an encoding that cannot be written.
        if (value.cells == original_[i]) continue;
        if (!writable_) throw DataError(write_refusal_);
        const std::string_view raw =
            all.substr(value.text_begin, value.text_end - value.text_begin);
        if (!value.editable || raw.find_first_of("<&") != std::string_view::npos)
            throw DataError("La constante " + value.name +
                            " tiene marcas o entidades en su texto; no se puede reescribir");
        // Copies everything since the last replaced value. This needs values_ in file order with
        // ranges that do not overlap.
        out.append(all.substr(copied, value.text_begin - copied));
        if (value.is_numeric()) {
            std::size_t cell = 0;
            std::size_t pos = 0;
            // Walks the raw tokens in step with the cells. White space is copied as found, which
            // keeps line breaks and indentation, and just the tokens of edited cells are replaced.
            while (pos < raw.size()) {
                if (is_xml_space(raw[pos])) {
                    out += raw[pos++];
                    continue;
                }
                std::size_t end = pos;
                while (end < raw.size() && !is_xml_space(raw[end])) ++end;
                if (cell < value.cells.size() && value.cells[cell] != original_[i][cell])
                    out += value.cells[cell];  // number texts are ASCII in every encoding
                else
                    out.append(raw.substr(pos, end - pos));
                ++cell;
                pos = end;
            }
        } else {
            const auto text = encoded(value.cells[0], single_byte_);
            if (!text)
                throw DataError("El texto de " + value.name +
                                " no se puede escribir en la codificación del tune");
            std::size_t begin = 0;
            while (begin < raw.size() && is_xml_space(raw[begin])) ++begin;
            // Stopping at `begin` keeps a text of nothing but white space from being copied twice,
            // once before and once after the new text.
            std::size_t end = raw.size();
            while (end > begin && is_xml_space(raw[end - 1])) --end;
            out.append(raw.substr(0, begin));
            if (value.quoted) out += '"';
            out += *text;
            if (value.quoted) out += '"';
            out.append(raw.substr(end));
        }
        copied = value.text_end;
    }
    // The rest after the last replaced value, or the whole file when nothing changed.
    out.append(all.substr(copied));
    return out;
}

}  // namespace qz
