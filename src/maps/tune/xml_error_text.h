#pragma once
// The XML reader's complaint in Spanish words. The reader speaks English unless a translation is
// loaded, and the command-line tools load none; tune messages are shown to the user whole.

#include <string>

class QXmlStreamReader;

namespace qz {

// The reader's error in Spanish ("el documento termina antes de tiempo"); a message this table
// does not know keeps the reader's words after a Spanish lead-in.
std::string xml_error_text(const QXmlStreamReader& reader);

}  // namespace qz
