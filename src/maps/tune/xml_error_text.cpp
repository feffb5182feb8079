/*
 * Turns an error of QXmlStreamReader into a Spanish sentence with its place in the file. The
 * reader's message is matched against a table of known English wordings, also in their loaded Qt
 * translation, and the part that varies is carried over into the Spanish text. xml_error_sentence
 * adds line and column, corrected for blanks that were cut off before the reader saw the document,
 * and the reader's own message at the end. xml_error_text gives the wording alone and has a
 * general form for messages that are not in the table.
 */
#include "maps/tune/xml_error_text.h"

#include <QCoreApplication>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/number_format.h"

namespace qz {

namespace {

struct Wording {
    std::string_view english;  // before and after the one varying part, split at "%1"
    std::string_view spanish;
};

// The messages of QXmlStreamReader that a damaged tune gives; "%1" is the part that varies.
constexpr Wording WORDINGS[] = {
    {"Premature end of document.", "el documento termina antes de tiempo"},
    {"Extra content at end of document.", "hay contenido tras el final del documento"},
    {"Opening and ending tag mismatch.", "las etiquetas de apertura y cierre no coinciden"},
    {"Invalid XML character.", "carácter XML no válido"},
    {"Encountered incorrectly encoded content.", "contenido mal codificado"},
    {"Invalid entity value.", "valor de entidad no válido"},
    {"Invalid XML name.", "nombre XML no válido"},
    {"Invalid document.", "documento no válido"},
    {"Invalid XML version string.", "versión de XML no válida"},
    {"Unsupported XML version.", "versión de XML no admitida"},
    {"Illegal namespace declaration.", "declaración de espacio de nombres no válida"},
    {"Invalid attribute in XML declaration.", "atributo no válido en la declaración XML"},
    {"Standalone accepts only yes or no.", "«standalone» solo admite yes o no"},
    {"Sequence ']]>' not allowed in content.", "la secuencia «]]>» no se admite en el contenido"},
    {"Invalid processing instruction name.", "nombre de instrucción de proceso no válido"},
    {"Entity expands to more characters than the entity expansion limit.",
     "una entidad se expande por encima del límite"},
    {"%1 is an invalid encoding name.", "«%1» no es un nombre de codificación válido"},
    {"Encoding %1 is unsupported", "la codificación «%1» no está admitida"},
    {"Entity '%1' not declared.", "la entidad «%1» no está declarada"},
    {"Reference to unparsed entity '%1'.", "referencia a la entidad sin analizar «%1»"},
    {"Namespace prefix '%1' not declared",
     "el prefijo de espacio de nombres «%1» no está declarado"},
    {"Attribute '%1' redefined.", "el atributo «%1» está repetido"},
    {"Recursive entity detected.", "entidad recursiva"},
    {"Start tag expected.", "se esperaba una etiqueta de apertura"},
};

// The varying part when `message` has the shape of `english`.
bool matches(std::string_view message, std::string_view english, std::string* part) {
    // A pattern without a hole must match whole, and then `part` is left as it was.
    const std::size_t hole = english.find("%1");
    if (hole == std::string_view::npos) return message == english;
    const std::string_view before = english.substr(0, hole);
    const std::string_view after = english.substr(hole + 2);
    // The length test stops the prefix and suffix from sharing characters in a short message. With
    // "Entity '%1' not declared." the message "Entity 'foo' not declared." yields "foo".
    if (message.size() < before.size() + after.size() || !message.starts_with(before) ||
        !message.ends_with(after))
        return false;
    *part =
        std::string(message.substr(before.size(), message.size() - before.size() - after.size()));
    return true;
}

// The reader's words in the loaded translation, when one is loaded (the window loads Qt's own).
std::string translated(std::string_view english) {
    // Without an application object the English text stands as it is. With one, translate returns
    // the source text when no translation is found.
    if (!QCoreApplication::instance()) return std::string(english);
    const std::string source(english);
    return QCoreApplication::translate("QXmlStream", source.c_str()).toStdString();
}

bool matches_either(std::string_view message, std::string_view english, std::string* part) {
    // Both forms are tried, so a message is recognised whether or not the reader's words were
    // translated.
    return matches(message, english, part) || matches(message, translated(english), part);
}

bool is_encoding_fault(std::string_view message) {
    std::string part;
    return matches_either(message, "Encountered incorrectly encoded content.", &part);
}

bool is_character_fault(std::string_view message) {
    // "Unexpected '%1'." counts only when the quoted part is empty or a single byte below 0x20.
    // "Unexpected '<'." is a markup mistake and falls through to the general wording.
    std::string part;
    if (matches_either(message, "Invalid XML character.", &part) || is_encoding_fault(message))
        return true;
    // A control character where markup or text should be.
    return matches_either(message, "Unexpected '%1'.", &part) &&
           (part.empty() || (part.size() == 1 && static_cast<unsigned char>(part[0]) < 0x20));
}

// The byte where UTF-8 first goes wrong in `bytes`; nothing when all of it is valid.
std::optional<std::size_t> first_bad_utf8(std::string_view bytes) {
    // Returns the start of the faulty sequence, not the byte inside it that fails, so the caller's
    // count stops at a character boundary.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        // The bytes 0x80 to 0xC1 and those above 0xF4 cannot begin a UTF-8 character, so they fall
        // to the last branch.
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else
            return i;
        // A character cut off by the end of the bytes is reported at its first byte.
        if (i + length > bytes.size()) return i;
        // Every following byte must have 10 as its top two bits.
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
        i += length;
    }
    return std::nullopt;
}

std::string number_text(std::int64_t value) {
    return text::integer(value);
}

}  // namespace

std::string xml_error_sentence(const QXmlStreamReader& reader, std::string_view skipped,
                               std::string_view document) {
    // The reader's line, and its column of the last character read (from one), as positions in
    // the file itself.
    std::int64_t line = reader.lineNumber();
    std::int64_t column = reader.columnNumber();
    const std::string said = reader.errorString().toStdString();
    const QString declared = reader.documentEncoding().toString().trimmed().toLower();
    const bool utf8 = declared.isEmpty() || declared == u"utf-8" || declared == u"utf8";
    if (is_encoding_fault(said) && utf8) {
        // The place is recounted from the bytes themselves, which works only for UTF-8. If no bad
        // byte turns up, the reader's own position stands.
        if (const auto bad = first_bad_utf8(document)) {
            line = 1;
            column = 1;
            for (std::size_t i = 0; i < *bad; ++i) {
                if (document[i] == '\n') {
                    ++line;
                    column = 1;
                } else if ((static_cast<unsigned char>(document[i]) & 0xC0) != 0x80) {
                    ++column;
                }
            }
        }
    }
    std::int64_t skipped_lines = 0;
    std::int64_t after_last_break = 0;
    for (std::size_t i = 0; i < skipped.size(); ++i) {
        const char c = skipped[i];
        if (c == '\n' || (c == '\r' && (i + 1 == skipped.size() || skipped[i + 1] != '\n'))) {
            ++skipped_lines;
            after_last_break = 0;
        } else if (c != '\r') {
            ++after_last_break;
        }
    }
    // Only the document's first line shares a line with the skipped blanks. The test has to come
    // before the skipped lines are added, while `line` is still the reader's.
    if (line <= 1) column += after_last_break;
    line += skipped_lines;
    const std::string message = reader.errorString().toStdString();
    std::string sentence;
    // A premature end is reported by line alone, since the fault is what is missing and not a
    // character at some column.
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        sentence = "el archivo se corta en la línea " + number_text(line);
    else if (is_character_fault(message))
        sentence = "carácter no válido en la línea " + number_text(line) + ", columna " +
                   number_text(column);
    else {
        // The general form already holds the reader's message in brackets. It is cut down to its
        // first words here because the message is appended below and would otherwise appear twice.
        std::string wording = xml_error_text(reader);
        if (wording.starts_with("error de XML (")) wording = "error de XML";  // words after
        sentence =
            wording + " en la línea " + number_text(line) + ", columna " + number_text(column);
    }
    if (!message.empty()) sentence += " (lector XML: " + message + ")";
    return sentence;
}

std::string xml_error_text(const QXmlStreamReader& reader) {
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return std::string(WORDINGS[0].spanish);
    const std::string message = reader.errorString().toStdString();
    // The first entry that fits wins. "Entity 'foo' not declared." becomes "la entidad «foo» no
    // está declarada", with the part put where the Spanish text has its "%1".
    for (const Wording& wording : WORDINGS) {
        std::string part;
        if (!matches_either(message, wording.english, &part)) continue;
        std::string out(wording.spanish);
        if (const std::size_t hole = out.find("%1"); hole != std::string::npos)
            out.replace(hole, 2, part);
        return out;
    }
    // xml_error_sentence recognises this form by its opening words, so the two must change
    // together.
    return "error de XML (" + message + ")";
}

}  // namespace qz
