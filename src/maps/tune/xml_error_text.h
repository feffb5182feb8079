#pragma once
// The XML reader's complaint in Spanish words. The reader speaks English unless a translation is
// loaded, and the command-line tools load none; tune messages are shown to the user whole.

#include <string>
#include <string_view>

class QXmlStreamReader;

namespace qz {

// The reader's error in Spanish ("el documento termina antes de tiempo"); a message this table
// does not know keeps the reader's words after a Spanish lead-in.
std::string xml_error_text(const QXmlStreamReader& reader);

// The whole complaint as one Spanish phrase with the place, and the reader's own words after it:
// "el archivo se corta en la línea 812 (lector XML: Premature end of document.)",
// "carácter no válido en la línea 40, columna 7 (…)". Lines and columns count in the file: the
// bytes `skipped` before what the reader was given count too. The reader's words are recognised
// in English and in the translation the program loaded.
// `document`, the bytes the reader was given, places a wrongly encoded byte where it is: the
// reader itself reports those where its decoding started.
std::string xml_error_sentence(const QXmlStreamReader& reader, std::string_view skipped = {},
                               std::string_view document = {});

}  // namespace qz
