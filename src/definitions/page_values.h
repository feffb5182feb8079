#pragma once
// A constant's value read from, or written into, the bytes of the page that holds it, as the
// definition places it: its storage type and byte order, its offset, its shape (an array's cells
// row after row), its bit range and its scale and translate (shown = (stored + translate) × scale).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/output_channels.h"
#include "definitions/tune_constants.h"

namespace qz {

enum class PageValueShape { number, array, option, string };

struct PageValue {
    PageValueShape shape = PageValueShape::number;
    std::vector<double> numbers;  // number and array cells, at the constant's resolution
    int decimals = 0;             // what the numbers need to be written exactly (-1: shortest)
    std::string text;             // option text or string
};

// Whether the definition places the constant on a page this program can read: a page constant
// with an offset, a plain scale and translate, inside a page of `page_size` bytes. The Spanish
// reason when not.
std::optional<std::string> page_value_problem(const ConstantDefinition& constant,
                                              std::size_t page_size);

// The constant's value from its page's bytes. Call only when page_value_problem says nothing.
PageValue decode_page_value(const ConstantDefinition& constant, std::string_view page,
                            Endianness endianness);

// Writes the value into the page's bytes. Numbers are turned back into stored integers
// (rounded, then held within the storage type); an option is written as its place in the list,
// a text option that is a number ("5") as that number. DataError (Spanish) for an option the
// list does not hold or a value of the wrong shape.
void encode_page_value(const ConstantDefinition& constant, const PageValue& value,
                       std::string& page, Endianness endianness);

}  // namespace qz
