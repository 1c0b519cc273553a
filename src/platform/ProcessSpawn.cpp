#include "platform/ProcessSpawn.h"

namespace velmora {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program part of a command line: up to the first blank outside quotes; quotes only group
// and are dropped, backslashes are never escapes there (a program name is a file name).
std::string readProgram(std::string_view text, std::size_t& pos) {
  std::string program;
  bool inQuotes = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (!inQuotes && isBlank(c)) break;
    program += c;
  }
  return program;
}

}  // namespace

std::vector<std::string> splitWindowsArguments(std::string_view text) {
  std::vector<std::string> args;
  std::size_t p = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (p < n && isBlank(text[p])) ++p;
    if (p >= n) break;
    std::string arg;
    bool inQuotes = false;
    for (;;) {
      bool copyChar = true;
      std::size_t slashes = 0;
      while (p < n && text[p] == '\\') {
        ++p;
        ++slashes;
      }
      if (p < n && text[p] == '"') {
        if (slashes % 2 == 0) {
          if (inQuotes && p + 1 < n && text[p + 1] == '"') {
            ++p;  // "" inside quotes: a literal quote
          } else {
            copyChar = false;
            inQuotes = !inQuotes;
          }
        }
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      if (p >= n || (!inQuotes && isBlank(text[p]))) break;
      if (copyChar) arg += text[p];
      ++p;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string toPosixPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine,
                                          const std::function<bool(const std::string&)>& exists) {
  std::size_t start = 0;
  while (start < commandLine.size() && isBlank(commandLine[start])) ++start;
  if (start >= commandLine.size()) return {};
  std::string_view text = commandLine.substr(start);

  std::size_t pos = 0;
  std::string program = readProgram(text, pos);

  // An unquoted program may itself contain blanks: try the longer prefixes, shortest first,
  // as long as the first word does not name a file.
  if (text.front() != '"' && !exists(toPosixPath(program))) {
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t next = end;
      while (next < text.size() && isBlank(text[next])) ++next;
      if (next >= text.size()) break;
      while (next < text.size() && !isBlank(text[next])) ++next;
      std::string_view candidate = text.substr(0, next);
      if (candidate.find('"') != std::string_view::npos) break;
      if (exists(toPosixPath(candidate))) {
        program = std::string(candidate);
        pos = next;
        break;
      }
      end = next;
    }
  }

  std::vector<std::string> argv;
  argv.push_back(toPosixPath(program));
  for (auto& arg : splitWindowsArguments(text.substr(pos))) argv.push_back(toPosixPath(arg));
  return argv;
}

}  // namespace velmora
