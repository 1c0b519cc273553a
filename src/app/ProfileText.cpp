/*
 * Splits profile text into lines that keep their own ends, classifies each line, and finds the
 * first matching section and the first matching key in it. Reading and writing both go through
 * splitLines and locate, so they agree on which line holds a key. Writing copies every other line
 * byte for byte and changes or inserts one key line, plus a section header when none matches.
 * parseProfileInteger works alone on a value text already found.
 */
#include "app/ProfileText.h"

#include <cstdint>
#include <vector>

#include "base/Ascii.h"

namespace velmora {

namespace {

// Every line this code adds ends with CR LF, whatever the file's other lines use.
constexpr std::string_view kLineEnd = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Line {
  std::string_view body;
  std::string_view end;  // "\n", "\r\n" or empty for a last line without one
};

// Each line keeps its own end so untouched lines copy back exactly; empty text gives no lines, and
// a final LF adds no empty line after it.
std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    std::size_t bodyEnd = lf;
    // Only a CR directly before the LF and inside this line joins the end: "a\r\n" gives body "a"
    // and end "\r\n".
    if (bodyEnd > start && text[bodyEnd - 1] == '\r') --bodyEnd;
    lines.push_back({text.substr(start, bodyEnd - start), text.substr(bodyEnd, lf + 1 - bodyEnd)});
    start = lf + 1;
  }
  return lines;
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;   // section or key name
  std::string_view value;  // key value, trimmed, still quoted
};

// An empty trimmed line is Blank, a leading ';' makes a Comment, '[' a Section, any '=' a Key, and
// anything else is Other.
Parsed parseLine(std::string_view body) {
  const std::string_view t = trimmed(body);
  if (t.empty()) return {Kind::Blank, {}, {}};
  if (t.front() == ';') return {Kind::Comment, {}, {}};
  if (t.front() == '[') {
    const auto close = t.find(']');
    // Without a ']' the rest of the line is the name; close - 1 is the name's length because it
    // starts after '['.
    return {Kind::Section, trimmed(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)),
            {}};
  }
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return {Kind::Other, {}, {}};
  return {Kind::Key, trimmed(t.substr(0, eq)), trimmed(t.substr(eq + 1))};
}

// Where a section and one of its keys lie in the lines.
struct Location {
  std::optional<std::size_t> header;
  std::size_t sectionEnd = 0;   // one past the section's last line
  std::size_t lastFilled = 0;   // one past the section's last non-blank line
  std::optional<std::size_t> key;
  std::string_view keyName;     // the key's spelling in the file
  std::string_view value;
};

// Only the first header matching the section starts the search, and the next header of any name
// ends it, so a later section of the same name is never searched.
Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = parseLine(lines[i].body);
    if (!loc.header) {
      if (p.kind == Kind::Section && equalsIgnoringAsciiCase(p.name, section)) {
        loc.header = i;
        loc.lastFilled = i + 1;
      }
      continue;
    }
    if (p.kind == Kind::Section) {
      loc.sectionEnd = i;
      return loc;
    }
    // Comments and Other lines count as filled, so a new key goes after them but before the
    // section's trailing blank lines.
    if (p.kind != Kind::Blank) loc.lastFilled = i + 1;
    // The first matching key wins; later ones of the same name are kept but never read.
    if (p.kind == Kind::Key && !loc.key && equalsIgnoringAsciiCase(p.name, key)) {
      loc.key = i;
      loc.keyName = p.name;
      loc.value = p.value;
    }
  }
  loc.sectionEnd = lines.size();
  return loc;
}

// CR and LF become spaces, so "a\nb" is written as "a b" and cannot split into lines.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> findProfileString(std::string_view text, std::string_view section, std::string_view key) {
  const Location loc = locate(splitLines(text), section, key);
  if (!loc.key) return std::nullopt;
  std::string_view value = loc.value;
  // Only a value that starts and ends with a quote loses both; a lone quote character stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value.substr(0, kProfileTextLimit));
}

std::string setProfileString(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
  std::vector<Line> lines = splitLines(text);
  const Location loc = locate(lines, section, key);
  // A found key keeps the file's spelling: setting "username" where the file has "Username" writes
  // "Username=...".
  const std::string keyLine = oneLine(loc.key ? loc.keyName : key) + "=" + oneLine(value);

  std::string out;
  out.reserve(text.size() + keyLine.size() + section.size() + 8);
  auto appendLines = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      out.append(lines[i].body);
      out.append(lines[i].end);
    }
  };
  // A last line without a line end gets one before anything follows it.
  auto endLine = [&] {
    if (!out.empty() && out.back() != '\n') out.append(kLineEnd);
  };

  if (loc.key) {
    appendLines(0, *loc.key);
    out.append(keyLine);
    // A key line that was the file's unterminated last line stays unterminated.
    out.append(lines[*loc.key].end);
    appendLines(*loc.key + 1, lines.size());
  } else if (loc.header) {
    // With "[A]\r\nx=1\r\n\r\n[B]" and y=2, lastFilled is 2, so "y=2" goes between "x=1" and the
    // blank line.
    appendLines(0, loc.lastFilled);
    endLine();
    out.append(keyLine);
    out.append(kLineEnd);
    appendLines(loc.lastFilled, lines.size());
  } else {
    appendLines(0, lines.size());
    endLine();
    out.append("[").append(oneLine(section)).append("]").append(kLineEnd);
    out.append(keyLine);
    out.append(kLineEnd);
  }
  return out;
}

std::optional<int> parseProfileInteger(std::string_view text) {
  std::string_view s = text;
  bool hex = false;
  // "0x" needs a digit after it and takes no leading blanks or sign; the other path allows blanks,
  // a sign and then '$', so "-$10" gives -16.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    hex = true;
  } else {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }
  bool negative = false;
  if (!hex && !s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!hex && !s.empty() && s.front() == '$') {
    s.remove_prefix(1);
    hex = true;
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    const int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit so the 64-bit sum cannot overflow; "$100000000" and "4294967296"
    // both fail.
    if (magnitude > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (hex) {
    // Hexadecimal covers all 32 bits, the highest being the sign, as the platform reads it.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return negative ? static_cast<int>(-static_cast<std::int64_t>(bits)) : static_cast<int>(bits);
  }
  const std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // Decimal keeps the signed range: "-2147483648" passes, "2147483648" fails.
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace velmora
