/*
 * Builds the message from the errno number, the generic category's text for it and the path in
 * UTF-8.
 */
#include "platform/system_error.h"

#include <system_error>

#include "text/number_format.h"
#include "text/utf8_path.h"

namespace qz {

std::string system_error_text(int error_number, const std::filesystem::path& path) {
    return "[Errno " + text::integer(error_number) + "] " +
           std::generic_category().message(error_number) + ": '" + text::path_to_utf8(path) + "'";
}

}  // namespace qz
