#pragma once

// Where the characters of 8-bit text in the local code page begin and end. A stray byte counts as a character.

#include <string_view>

inline constexpr char kBackSpace = '\b';

/// The bytes of the first character of a text that is not empty: more than the text has, if that is cut short.
std::size_t characterLength(std::string_view text);

/// Where the last character begins; 0 for an empty text.
std::size_t lastCharacterStart(std::string_view text);

std::size_t countCharacters(std::string_view text);
