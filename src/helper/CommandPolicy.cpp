/*
 * Decides whether a requested openvpn command line may run. Each argument must be an option from a
 * fixed table, followed by the values its rule asks for. The result is either the accepted
 * argument list or one refusal line. File values arrive as open descriptors and are passed on as
 * /dev/fd paths, numbered in order from the caller's first descriptor.
 */
#include "helper/CommandPolicy.h"

#include <algorithm>
#include <map>
#include <set>

namespace velmora::helper {

namespace {

// OptionalPort is the one kind whose slot may be left empty.
enum class Kind { Literal, Number, Token, Host, Port, OptionalPort, Loopback, File };

// literals is read only for Literal, and min and max only for Number.
struct Value {
  Kind kind;
  std::vector<std::string> literals = {};
  long long min = 0;
  long long max = 0;
};

// The values are filled in order from the arguments after the option; without repeatable, a second
// use of the option is refused.
struct Rule {
  std::vector<Value> values;
  bool repeatable = false;
};

Value literal(std::vector<std::string> words) { return {Kind::Literal, std::move(words)}; }
Value number(long long min, long long max) { return {Kind::Number, {}, min, max}; }
Value token() { return {Kind::Token}; }
Value host() { return {Kind::Host}; }
Value port() { return {Kind::Port}; }
Value optionalPort() { return {Kind::OptionalPort}; }
Value loopback() { return {Kind::Loopback}; }
Value file() { return {Kind::File}; }

// Built on the first call. An entry without values is a plain flag, and names are matched with
// their leading "--".
const std::map<std::string, Rule>& rules() {
  static const std::map<std::string, Rule> table = {
      {"--client", {}},
      {"--dev", {{literal({"tun"})}}},
      {"--proto", {{literal({"udp", "tcp", "tcp-client"})}}},
      {"--remote", {{host(), optionalPort()}}},
      {"--auth-user-pass", {{file()}}},
      {"--auth-nocache", {}},
      {"--explicit-exit-notify", {{number(0, 10)}}},
      {"--nobind", {}},
      {"--mute-replay-warnings", {}},
      {"--reneg-sec", {{number(0, 604800)}}},
      {"--sndbuf", {{number(0, 16777216)}}},
      {"--rcvbuf", {{number(0, 16777216)}}},
      {"--route-method", {{literal({"exe"})}}},
      {"--route-delay", {{number(0, 300)}}},
      {"--tun-mtu", {{number(576, 65535)}}},
      {"--tun-mtu-extra", {{number(0, 1024)}}},
      {"--mssfix", {{number(0, 65535)}}},
      {"--keepalive", {{number(1, 3600), number(1, 3600)}}},
      {"--cipher", {{token()}}},
      {"--auth", {{token()}}},
      {"--verb", {{number(0, 11)}}},
      {"--remote-cert-tls", {{literal({"server"})}}},
      {"--mute", {{number(0, 1000000)}, true}},
      {"--comp-lzo", {}},
      {"--key-direction", {{literal({"0", "1"})}}},
      {"--ca", {{file()}}},
      {"--cert", {{file()}}},
      {"--key", {{file()}}},
      {"--tls-auth", {{file(), literal({"0", "1"})}}},
      {"--ignore-unknown-option", {{literal({"block-outside-dns"})}, true}},
      {"--block-outside-dns", {}},
      {"--http-proxy", {{loopback(), port()}}},
      {"--socks-proxy", {{loopback(), port()}}},
      {"--connect-retry-max", {{number(1, 1000)}}},
      {"--resolv-retry", {{literal({"infinite"})}}},
  };
  return table;
}

// Empty text and any sign are refused, so no negative number passes.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file argument is never an option, but any text starting with "--" is, so such text cannot
// serve as a value.
bool isOption(const RunArgument& a) { return !a.isFile && a.text.starts_with("--"); }

// Quotes a caller's text for the refusal line, cut short and with control characters shown as '?'.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Stops after 60 bytes, so a 70-byte text shows its first 60 and then "..."; bytes from 0x80 up
  // are kept.
  for (std::size_t i = 0; i < text.size() && i < 60; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  if (text.size() > 60) out += "...";
  return out + "\"";
}

// Returns an empty string when the value is accepted, else the reason for refusal. A File slot
// needs a descriptor, and every other slot refuses one.
std::string checkValue(const std::string& option, const Value& v, const RunArgument& a) {
  if (v.kind == Kind::File) {
    if (!a.isFile) return option + " names the path " + quoted(a.text) + "; files must be passed as open descriptors";
    return {};
  }
  if (a.isFile) return option + " takes no file";
  const std::string& t = a.text;
  switch (v.kind) {
    case Kind::Literal:
      if (std::find(v.literals.begin(), v.literals.end(), t) == v.literals.end())
        return option + " does not allow the value " + quoted(t);
      return {};
    case Kind::Number:
      // The 9-digit limit comes before stoll, so the conversion cannot overflow; for example,
      // 16777216 for --sndbuf reaches the range check and passes.
      if (!allDigits(t) || t.size() > 9 || std::stoll(t) < v.min || std::stoll(t) > v.max)
        return option + " does not allow the value " + quoted(t);
      return {};
    case Kind::Token:
      if (t.empty() || t.size() > 32 ||
          !std::all_of(t.begin(), t.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
        return option + " does not allow the value " + quoted(t);
      return {};
    case Kind::Host:
      if (!isHostShape(t)) return option + " has a malformed host name " + quoted(t);
      return {};
    case Kind::Port:
    case Kind::OptionalPort:
      if (!isPortShape(t)) return option + " has a malformed port " + quoted(t);
      return {};
    case Kind::Loopback:
      if (!isLoopbackAddress(t)) return option + " must name a proxy on loopback, not " + quoted(t);
      return {};
    case Kind::File:
      break;
  }
  return {};
}

}  // namespace

// Each dot-separated part must be 1 to 3 digits, at most 255. The loop also runs at i == size, so
// a trailing dot leaves an empty part that fails; "1.2.3" fails with 3 parts.
bool isIpv4Address(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= text.size()) {
    const std::size_t dot = std::min(text.find('.', i), text.size());
    const std::string part = text.substr(i, dot - i);
    if (!allDigits(part) || part.size() > 3 || std::stoi(part) > 255) return false;
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

// Labels hold 1 to 63 letters, digits or hyphens, none starting with a hyphen, and the total is at
// most 253. A leading, doubled or trailing dot leaves an empty label and fails.
bool isHostShape(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (c == '-' && label == 0) return false;
    if (++label > 63) return false;
  }
  return label > 0;
}

// At most 5 digits reach stoi, and the range is 1 to 65535, so "0" and "65536" are refused.
bool isPortShape(const std::string& text) {
  return allDigits(text) && text.size() <= 5 && std::stoi(text) >= 1 && std::stoi(text) <= 65535;
}

// Only "::1" or a dotted IPv4 address starting "127." passes, so "localhost" is refused.
bool isLoopbackAddress(const std::string& text) {
  return text == "::1" || (isIpv4Address(text) && text.starts_with("127."));
}

PolicyVerdict checkRunRequest(const std::vector<RunArgument>& arguments, int firstDescriptor) {
  PolicyVerdict verdict;
  // Clears the arguments gathered so far, so a refused verdict carries no partial command line.
  auto refuse = [&verdict](const std::string& why) {
    verdict.allowed = false;
    verdict.refusal = "velmora-helper: request refused: " + why;
    verdict.openvpnArgs.clear();
    return verdict;
  };
  std::set<std::string> seen;
  int nextDescriptor = firstDescriptor;
  bool client = false;
  std::size_t i = 0;
  while (i < arguments.size()) {
    const RunArgument& a = arguments[i];
    if (!isOption(a)) return refuse("unexpected argument " + quoted(a.text));
    const auto rule = rules().find(a.text);
    if (rule == rules().end()) return refuse("the option " + quoted(a.text) + " is not allowed");
    if (!rule->second.repeatable && !seen.insert(a.text).second) return refuse(a.text + " is given twice");
    client = client || a.text == "--client";
    verdict.openvpnArgs.push_back(a.text);
    ++i;
    for (const Value& v : rule->second.values) {
      // A slot takes the next argument only if it is not an option. "--remote host.example --proto
      // udp" leaves the OptionalPort empty and moves on, while a missing host is refused.
      const bool present = i < arguments.size() && !isOption(arguments[i]);
      if (!present) {
        if (v.kind == Kind::OptionalPort) continue;
        return refuse(a.text + " lacks a value");
      }
      if (std::string why = checkValue(a.text, v, arguments[i]); !why.empty()) return refuse(why);
      // The file's own text is not forwarded. With firstDescriptor 3, --ca and then --cert become
      // /dev/fd/3 and /dev/fd/4.
      verdict.openvpnArgs.push_back(v.kind == Kind::File ? "/dev/fd/" + std::to_string(nextDescriptor++)
                                                         : arguments[i].text);
      ++i;
    }
  }
  // Checked after the walk, so any earlier refusal is the one reported.
  if (!client) return refuse("only client command lines (--client) are run");
  verdict.allowed = true;
  return verdict;
}

}  // namespace velmora::helper
