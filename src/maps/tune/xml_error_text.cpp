#include "maps/tune/xml_error_text.h"

#include <QString>
#include <QXmlStreamReader>

#include <string_view>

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
    const std::size_t hole = english.find("%1");
    if (hole == std::string_view::npos) return message == english;
    const std::string_view before = english.substr(0, hole);
    const std::string_view after = english.substr(hole + 2);
    if (message.size() < before.size() + after.size() || !message.starts_with(before) ||
        !message.ends_with(after))
        return false;
    *part =
        std::string(message.substr(before.size(), message.size() - before.size() - after.size()));
    return true;
}

}  // namespace

std::string xml_error_text(const QXmlStreamReader& reader) {
    if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return std::string(WORDINGS[0].spanish);
    const std::string message = reader.errorString().toStdString();
    for (const Wording& wording : WORDINGS) {
        std::string part;
        if (!matches(message, wording.english, &part)) continue;
        std::string out(wording.spanish);
        if (const std::size_t hole = out.find("%1"); hole != std::string::npos)
            out.replace(hole, 2, part);
        return out;
    }
    return "error de XML (" + message + ")";
}

}  // namespace qz
