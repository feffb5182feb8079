/*
 * Turns dashboards into JSON bytes and back, and widget fractions into pixels. Loading runs from
 * the size check through the JSON parser to read_dashboard, which hands each list entry to
 * read_widget; both take known keys out of an ObjectReader and keep the leftovers as `unknown`.
 * Saving starts from those leftovers and lays the known fields over them. Invalid content ends in
 * a DataError thrown through refuse, so a caller gets a whole dashboard or none.
 */
#include "dashboards/dashboard.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <initializer_list>

#include "platform/atomic_file.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"

namespace qz {

namespace {

// One row per kind, searched in both directions: `key` is the word stored in files, so changing
// one makes existing files unreadable, while `label` is for display.
struct KindName {
    WidgetKind kind;
    std::string_view key;
    std::string_view label;
};

// A kind added to WidgetKind needs a row here. Without it, its key falls back to "digital", its
// label to an empty text, and files naming it are refused.
constexpr KindName KIND_NAMES[] = {
    {WidgetKind::dial, "dial", "Reloj"},
    {WidgetKind::horizontal_bar, "hbar", "Barra horizontal"},
    {WidgetKind::vertical_bar, "vbar", "Barra vertical"},
    {WidgetKind::digital, "digital", "Número grande"},
    {WidgetKind::lamp, "lamp", "Piloto"},
    {WidgetKind::graph, "graph", "Gráfica"},
    {WidgetKind::label, "label", "Texto"},
};

std::string s(const QString& text) {
    return text.toStdString();
}

// Being noreturn, it lets callers dereference an optional straight after the check that calls it.
[[noreturn]] void refuse(const std::string& message) {
    throw DataError(message);
}

// The Spanish words for what the JSON reader found wrong.
std::string syntax_problem(QJsonParseError::ParseError error) {
    switch (error) {
        case QJsonParseError::UnterminatedObject:
            return "un objeto sin cerrar";
        case QJsonParseError::MissingNameSeparator:
            return "falta «:» tras un nombre";
        case QJsonParseError::UnterminatedArray:
            return "una lista sin cerrar";
        case QJsonParseError::MissingValueSeparator:
            return "falta una coma entre valores";
        case QJsonParseError::IllegalValue:
            return "un valor no válido";
        case QJsonParseError::TerminationByNumber:
            return "el texto acaba en medio de un número";
        case QJsonParseError::IllegalNumber:
            return "un número no válido";
        case QJsonParseError::IllegalEscapeSequence:
            return "una secuencia de escape no válida";
        case QJsonParseError::IllegalUTF8String:
            return "un texto que no es UTF-8";
        case QJsonParseError::UnterminatedString:
            return "un texto sin cerrar";
        case QJsonParseError::MissingObject:
            return "se esperaba un objeto";
        case QJsonParseError::DeepNesting:
            return "demasiados niveles anidados";
        case QJsonParseError::DocumentTooLarge:
            return "el documento es demasiado grande";
        case QJsonParseError::GarbageAtEnd:
            return "hay texto de más tras el final";
        default:
            return "un error de sintaxis";
    }
}

// People count from 1, so index 0 is reported as widget 1.
std::string widget_prefix(std::size_t index) {
    return "Widget " + text::integer(static_cast<std::int64_t>(index + 1)) + ": ";
}

// Reads one object's keys, refusing wrong types with messages that name the key; what is read
// is taken out of `rest`, so what stays there is unknown.
class ObjectReader {
public:
    // Works on its own copy of the object, so taking keys out leaves the caller's object as it
    // was. The prefix goes in front of the messages and says which part of the file is meant.
    ObjectReader(const QJsonObject& object, std::string prefix)
        : rest_(object), prefix_(std::move(prefix)) {}

    // Meaningful as the set of unknown keys only after the last known key has been taken.
    const QJsonObject& rest() const { return rest_; }

    // Nothing means the key is absent. A key present with JSON null still yields a value, so the
    // typed readers below refuse it as a wrong type rather than treat it as missing.
    std::optional<QJsonValue> take(const char* key) {
        const auto it = rest_.find(QLatin1String(key));
        if (it == rest_.end()) return std::nullopt;
        // Copied before the erase, which invalidates the iterator.
        QJsonValue value = it.value();
        rest_.erase(it);
        return value;
    }

    // Numbers written as texts, such as "5", are refused, not converted. Infinities and NaN are
    // kept out too, so the range checks further on can compare without special cases.
    std::optional<double> number(const char* key) {
        const auto value = take(key);
        if (!value) return std::nullopt;
        if (!value->isDouble() || !std::isfinite(value->toDouble()))
            refuse(prefix_ + "«" + key + "» debe ser un número.");
        return value->toDouble();
    }
    double required_number(const char* key) {
        const auto value = number(key);
        if (!value) refuse(prefix_ + "falta «" + key + "».");
        return *value;
    }
    std::optional<std::string> text(const char* key) {
        const auto value = take(key);
        if (!value) return std::nullopt;
        if (!value->isString()) refuse(prefix_ + "«" + key + "» debe ser un texto.");
        return s(value->toString());
    }
    std::optional<bool> boolean(const char* key) {
        const auto value = take(key);
        if (!value) return std::nullopt;
        if (!value->isBool()) refuse(prefix_ + "«" + key + "» debe ser true o false.");
        return value->toBool();
    }
    // Goes through number(), so a wrong type gets that message. With 0 to 6 allowed, 2.0 is
    // accepted as 2, while 2.5 and 7 are refused.
    std::optional<int> whole(const char* key, int low, int high) {
        const auto value = number(key);
        if (!value) return std::nullopt;
        // The range must be checked before the cast: converting a double that does not fit in an
        // int is undefined behaviour.
        if (*value != std::trunc(*value) || *value < low || *value > high)
            refuse(prefix_ + "«" + key + "» debe ser un entero entre " + text::integer(low) +
                   " y " + text::integer(high) + ".");
        return static_cast<int>(*value);
    }
    // An absent key gives an empty band, which contains no value.
    Band band(const char* key) {
        const auto value = take(key);
        if (!value) return {};
        if (!value->isObject())
            refuse(prefix_ + "«" + key + "» debe ser un objeto con «below» y/o «above».");
        // The nested reader extends the prefix, so a wrong limit in the third widget is reported
        // under «Widget 3», then «warning», then «below».
        ObjectReader inner(value->toObject(), prefix_ + "«" + key + "»: ");
        Band band{inner.number("below"), inner.number("above")};
        // Band has no place to keep unknown keys, so an extra one is refused here instead of being
        // lost on the next save.
        if (!inner.rest().isEmpty())
            refuse(prefix_ + "«" + key + "» solo admite «below» y «above».");
        return band;
    }
    std::string prefix() const { return prefix_; }

private:
    QJsonObject rest_;
    std::string prefix_;
};

// Builds one widget or throws. Keys are checked in the order they are taken, so the first problem
// in this order is the one reported. `index` counts from 0 and serves the messages alone.
DashboardWidget read_widget(const QJsonValue& value, std::size_t index) {
    const std::string prefix = widget_prefix(index);
    if (!value.isObject()) refuse(prefix + "debe ser un objeto.");
    ObjectReader in(value.toObject(), prefix);
    DashboardWidget w;

    const auto kind_key = in.text("kind");
    if (!kind_key) refuse(prefix + "falta «kind».");
    const auto kind = widget_kind_by_key(*kind_key);
    if (!kind) refuse(prefix + "tipo «" + *kind_key + "» desconocido.");
    w.kind = *kind;

    // Read one after another, so a file lacking several of them is told of the first.
    const double x = in.required_number("x");
    const double y = in.required_number("y");
    const double width = in.required_number("width");
    const double height = in.required_number("height");
    // Stored first and then checked through rect(), so the test uses the same right and bottom
    // edges that drawing will use.
    w.set_rect(QRectF(x, y, width, height));
    const QRectF place = w.rect();
    // The right edge is x + width in floating point and may land a hair past 1 for a widget that
    // ends at the border; the 1e-9 forgives that. An x of 0.95 with a width of 0.1 ends at 1.05
    // and is refused.
    const bool placed = place.left() >= 0.0 && place.top() >= 0.0 &&
                        place.width() >= MIN_WIDGET_FRACTION &&
                        place.height() >= MIN_WIDGET_FRACTION && place.right() <= 1.0 + 1e-9 &&
                        place.bottom() <= 1.0 + 1e-9;
    if (!placed)
        refuse(prefix + "la posición y el tamaño deben ser fracciones del lienzo entre 0 y 1.");

    // From here on a missing key takes a default, but a key with the wrong type still stops the
    // load.
    w.channel = in.text("channel").value_or("");
    w.title = in.text("title").value_or("");
    w.units = in.text("units").value_or("");
    w.minimum = in.number("min").value_or(0.0);
    w.maximum = in.number("max").value_or(100.0);
    // Checked after the defaults are filled in: a file with a «min» of 150 and no «max» is
    // refused, because the maximum is then 100. Equal ends are refused too, so the scale's span is
    // never zero.
    if (!(w.maximum > w.minimum)) refuse(prefix + "el rango debe tener «min» menor que «max».");
    w.warning = in.band("warning");
    w.danger = in.band("danger");
    w.digits = in.whole("digits", 0, MAX_DIGITS).value_or(0);
    w.condition = in.text("condition").value_or("");
    w.on_text = in.text("on_text").value_or("");
    w.off_text = in.text("off_text").value_or("");
    w.alarm = in.boolean("alarm").value_or(false);
    // The window is checked for every kind of widget, not just graphs; the default of 30 lies
    // within the limits.
    w.window_s = in.number("window_s").value_or(30.0);
    if (w.window_s < MIN_GRAPH_WINDOW_S || w.window_s > MAX_GRAPH_WINDOW_S)
        refuse(prefix + "«window_s» debe estar entre 1 y 3600 segundos.");
    // The entries are checked whatever the kind, while the count matters for graphs alone. An
    // empty name is refused like a wrong type.
    if (const auto channels = in.take("channels")) {
        if (!channels->isArray()) refuse(prefix + "«channels» debe ser una lista de textos.");
        for (const QJsonValue& c : channels->toArray()) {
            if (!c.isString() || c.toString().isEmpty())
                refuse(prefix + "«channels» debe ser una lista de textos.");
            w.graph_channels.push_back(s(c.toString()));
        }
    }
    if (w.kind == WidgetKind::graph &&
        (w.graph_channels.empty() || w.graph_channels.size() > MAX_GRAPH_CHANNELS))
        refuse(prefix + "una gráfica lleva de 1 a 3 canales en «channels».");
    // Must stay after the last take: a known key read below this line would also land in
    // `unknown`.
    w.unknown = in.rest();
    return w;
}

// Writes just the sides that are set, so an absent limit comes back absent rather than as 0.
QJsonValue band_json(const Band& band) {
    QJsonObject o;
    if (band.below) o.insert("below", *band.below);
    if (band.above) o.insert("above", *band.above);
    return o;
}

}  // namespace

std::string_view widget_kind_key(WidgetKind kind) {
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind) return k.key;
    return "digital";
}

std::optional<WidgetKind> widget_kind_by_key(std::string_view key) {
    for (const KindName& k : KIND_NAMES)
        if (k.key == key) return k.kind;
    return std::nullopt;
}

std::string_view widget_kind_label(WidgetKind kind) {
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind) return k.label;
    return "";
}

TextPosition text_position(const QByteArray& text, qsizetype offset) {
    TextPosition at;
    const qsizetype end = std::min(offset, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++at.column;  // continuation bytes belong to the character before
        }
    }
    return at;
}

// Checks go from the outside in: size, syntax, top-level object, format, version, canvas, and then
// the widgets in list order.
Dashboard read_dashboard(const QByteArray& bytes) {
    // Tested before parsing, so an oversized input costs no parsing work. Exactly 4 MiB is still
    // accepted.
    if (bytes.size() > MAX_DASHBOARD_BYTES)
        refuse("El tablero es demasiado grande (más de 4 MiB).");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const TextPosition at = text_position(bytes, error.offset);
        refuse("El tablero no es JSON válido: " + syntax_problem(error.error) + " (línea " +
               text::integer(at.line) + ", columna " + text::integer(at.column) + ").");
    }
    if (!document.isObject()) refuse("El tablero debe ser un objeto JSON.");

    ObjectReader in(document.object(), "");
    Dashboard d;
    // A missing «format» is accepted; one with another value is not.
    const auto format = in.text("format");
    if (format && *format != "qzdash")
        refuse("El archivo no es un tablero («format» no es qzdash).");
    // Versions above DASHBOARD_VERSION are accepted and the number is kept, so a newer program's
    // file is saved again under its own version.
    const auto version = in.whole("version", 1, 1000000);
    if (!version) refuse("Falta «version» en el tablero.");
    d.version = *version;
    d.title = in.text("title").value_or("");

    const auto canvas = in.take("canvas");
    if (!canvas || !canvas->isObject()) refuse("Falta «canvas» con el ancho y el alto del lienzo.");
    // Its own reader, so messages about the size name «canvas» and these keys do not mix with the
    // dashboard's.
    ObjectReader canvas_in(canvas->toObject(), "«canvas»: ");
    const auto width = canvas_in.whole("width", 1, 100000);
    const auto height = canvas_in.whole("height", 1, 100000);
    if (!width || !height) refuse("«canvas» debe tener «width» y «height».");
    d.canvas_width = *width;
    d.canvas_height = *height;

    const auto widgets = in.take("widgets");
    if (!widgets || !widgets->isArray()) refuse("Falta la lista «widgets» del tablero.");
    const QJsonArray list = widgets->toArray();
    // The limit comes before the reserve and the loop, so a very long list is refused without
    // reading its widgets.
    if (static_cast<std::size_t>(list.size()) > MAX_DASHBOARD_WIDGETS)
        refuse("El tablero tiene demasiados widgets (máximo " +
               text::integer(static_cast<std::int64_t>(MAX_DASHBOARD_WIDGETS)) + ").");
    d.widgets.reserve(static_cast<std::size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        d.widgets.push_back(read_widget(list[i], static_cast<std::size_t>(i)));
    d.unknown = in.rest();
    return d;
}

QByteArray write_dashboard(const Dashboard& d) {
    // Unknown keys go in first because insert replaces an existing key: if a name occurs in both,
    // the known field wins.
    QJsonObject root = d.unknown;
    root.insert("format", "qzdash");
    root.insert("version", d.version);
    root.insert("title", to_qstring(d.title));
    root.insert("canvas", QJsonObject{{"width", d.canvas_width}, {"height", d.canvas_height}});
    QJsonArray widgets;
    for (const DashboardWidget& w : d.widgets) {
        QJsonObject o = w.unknown;
        o.insert("kind", to_qstring(widget_kind_key(w.kind)));
        o.insert("x", w.x);
        o.insert("y", w.y);
        o.insert("width", w.width);
        o.insert("height", w.height);
        // Empty texts are left out. The reader turns a missing key into an empty text, so the
        // widget comes back equal.
        if (!w.channel.empty()) o.insert("channel", to_qstring(w.channel));
        if (!w.title.empty()) o.insert("title", to_qstring(w.title));
        if (!w.units.empty()) o.insert("units", to_qstring(w.units));
        o.insert("min", w.minimum);
        o.insert("max", w.maximum);
        if (!w.warning.empty()) o.insert("warning", band_json(w.warning));
        if (!w.danger.empty()) o.insert("danger", band_json(w.danger));
        o.insert("digits", w.digits);
        // Lamp settings are written for lamps alone, and likewise the graph settings below for
        // graphs. On another kind these fields are not saved.
        if (w.kind == WidgetKind::lamp) {
            if (!w.condition.empty()) o.insert("condition", to_qstring(w.condition));
            o.insert("on_text", to_qstring(w.on_text));
            o.insert("off_text", to_qstring(w.off_text));
            o.insert("alarm", w.alarm);
        }
        if (w.kind == WidgetKind::graph) {
            QJsonArray channels;
            for (const std::string& c : w.graph_channels) channels.append(to_qstring(c));
            o.insert("channels", channels);
            o.insert("window_s", w.window_s);
        }
        widgets.append(o);
    }
    root.insert("widgets", widgets);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Opening failures are FileError, while a size or content problem is DataError, so callers can
// tell the two apart.
Dashboard load_dashboard(const std::filesystem::path& path) {
    // Passing the path as UTF-16 keeps accents and other non-ASCII characters intact.
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly))
        throw FileError("No se pudo abrir el tablero: " + s(file.errorString()));
    // Asked of the file before readAll, so a huge file is not pulled into memory. read_dashboard
    // applies the same limit to the bytes actually read.
    if (file.size() > MAX_DASHBOARD_BYTES) refuse("El tablero es demasiado grande (más de 4 MiB).");
    return read_dashboard(file.readAll());
}

void save_dashboard(const Dashboard& dashboard, const std::filesystem::path& path) {
    // The bytes are complete before the file is touched.
    const QByteArray bytes = write_dashboard(dashboard);
    write_file_atomically(path, std::string_view(bytes.constData(), bytes.size()));
}

// Rounds the edges and derives the size from them, instead of rounding the width itself. On 101
// pixels, widgets from 0 to 0.5 and from 0.5 to 1 share the edge 50.5, rounded to 51: the first
// covers 51 pixels and the second starts at 51 with 50. The size is at least 1 pixel, so a tiny
// widget does not vanish.
QRect widget_rect(const DashboardWidget& w, QSize size) {
    const double W = size.width();
    const double H = size.height();
    const QRectF place = w.rect();
    const int left = static_cast<int>(std::lround(place.left() * W));
    const int top = static_cast<int>(std::lround(place.top() * H));
    const int right = static_cast<int>(std::lround(place.right() * W));
    const int bottom = static_cast<int>(std::lround(place.bottom() * H));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

}  // namespace qz
