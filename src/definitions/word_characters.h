#pragma once
// Word characters of definition keys: the letters and numbers of every script and "_".

namespace qz {

// True for "_", the ASCII letters and digits, and every code point whose Unicode general category
// is a letter (L*) or a number (N*): "ñ", "é", "Ω", "٣" and "²" count; combining marks, spaces,
// punctuation and symbols do not.
bool is_word_character(char32_t code_point);

}  // namespace qz
