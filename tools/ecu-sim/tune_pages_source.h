#pragma once
// The pages the simulated ECU answers page reads and CRC queries from: a tune's values encoded
// where the definition places them, a fixed pattern in every other byte (and everywhere when no
// tune is given).

#include <string>

#include "simulator/sim_definition_responder.h"

namespace qz::sim {

// Gives the responder its pages. The text to tell the user ("2 páginas, 352 bytes, del tune
// base.msq"), or empty when the definition describes no pages. DataError / FileError for a tune
// that cannot be read.
std::string serve_tune_pages(DefinitionResponder& responder, const std::string& definition_file,
                             const std::string& tune_file);

}  // namespace qz::sim
