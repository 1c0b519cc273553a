#pragma once
// The initialisation-file format, as text in and text out (no file access here).
//
// A section line holds the section's name in square brackets; a key line holds the key, "=" and
// the value. Section and key names compare without regard to letter case; blanks around names and
// values are ignored; a value wholly enclosed in double quotes reads without them; lines that
// begin with ";" are comments; only the first section of a name, and in it the first key of a
// name, count. Lines end with LF or CR LF when read; written lines end with CR LF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The most characters a text read returns.
inline constexpr std::size_t kProfileTextLimit = 2047;

// The value of the key, cut to kProfileTextLimit; nullopt when the section or the key is missing.
std::optional<std::string> findProfileString(std::string_view text, std::string_view section, std::string_view key);

// The text with the key set to the value. An existing key's line is replaced in place and keeps the
// key's spelling; a new key is added after the last non-blank line of its section; a missing
// section is added at the end. Every other line stays as it is. Line breaks inside the value are
// written as blanks, so that a value can never add lines of its own.
std::string setProfileString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

// The integer a value text stands for: decimal, or hexadecimal after "$" or, when the text is
// longer than two characters, after "0x"/"0X"; an optional sign; at most 32 bits. nullopt for
// any other text.
std::optional<int> parseProfileInteger(std::string_view text);

}  // namespace velmora
