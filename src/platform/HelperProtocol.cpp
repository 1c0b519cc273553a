/*
 * Encodes and decodes helper messages: a type byte, then a type-specific body, with lengths and
 * statuses as 4-byte little-endian integers. encodeFrame puts the payload's length in front of
 * encodePayload's output, while decodePayload reads only the payload and reports malformed input
 * through fail. runArgumentsFor marks the values of file options, so fileArgumentCount can tell
 * how many descriptors a run request needs.
 */
#include "platform/HelperProtocol.h"

namespace velmora::helper {

namespace {

// Writes the lowest byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t getU32(std::string_view in) {
  std::uint32_t v = 0;
  // The cast through unsigned char keeps a byte such as 0xFF from sign-extending into the higher
  // bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return v;
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Each entry is a kind byte ('A' for text, 'F' for a file), a 4-byte length and that many bytes;
// for example 'A',3,0,0,0,"abc" takes 8 bytes. An empty input decodes to no arguments.
bool decodeArguments(std::string_view in, std::vector<RunArgument>& out, std::string* error) {
  while (!in.empty()) {
    if (in.size() < 5) return fail(error, "truncated argument");
    const char kind = in[0];
    if (kind != 'A' && kind != 'F') return fail(error, "unknown argument kind");
    const std::uint32_t length = getU32(in.substr(1));
    in.remove_prefix(5);
    // The length is checked against what remains after the 5-byte header, so a length that runs
    // past the payload is rejected before anything is copied.
    if (length > in.size()) return fail(error, "truncated argument");
    out.push_back({std::string(in.substr(0, length)), kind == 'F'});
    in.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::string encodePayload(const Message& message) {
  std::string out(1, static_cast<char>(message.type));
  switch (message.type) {
    case MessageType::Run:
      for (const RunArgument& a : message.arguments) {
        out.push_back(a.isFile ? 'F' : 'A');
        putU32(out, static_cast<std::uint32_t>(a.text.size()));
        out += a.text;
      }
      break;
    case MessageType::Exited:
      putU32(out, static_cast<std::uint32_t>(message.status));
      break;
    case MessageType::CommandDone:
      putU32(out, static_cast<std::uint32_t>(message.status));
      out += message.body;
      break;
    case MessageType::AddressCommand:
    case MessageType::Output:
    case MessageType::Refused:
      out += message.body;
      break;
  }
  return out;
}

std::string encodeFrame(const Message& message) {
  const std::string payload = encodePayload(message);
  std::string frame;
  putU32(frame, static_cast<std::uint32_t>(payload.size()));
  return frame + payload;
}

std::optional<Message> decodePayload(std::string_view payload, std::string* error) {
  if (payload.empty()) {
    fail(error, "empty message");
    return std::nullopt;
  }
  Message m;
  const char type = payload[0];
  std::string_view rest = payload.substr(1);
  switch (type) {
    case 'R':
      m.type = MessageType::Run;
      if (!decodeArguments(rest, m.arguments, error)) return std::nullopt;
      return m;
    case 'X':
    case 'D':
      m.type = type == 'X' ? MessageType::Exited : MessageType::CommandDone;
      // Exited must carry exactly 4 bytes; CommandDone needs at least 4, and the rest is its text.
      if (rest.size() < 4 || (type == 'X' && rest.size() != 4)) {
        fail(error, "bad status");
        return std::nullopt;
      }
      m.status = static_cast<std::int32_t>(getU32(rest));
      m.body = std::string(rest.substr(4));
      return m;
    case 'A':
    case 'O':
    case 'E':
      // The type letters equal the enum's values, so the byte converts directly.
      m.type = static_cast<MessageType>(type);
      m.body = std::string(rest);
      return m;
    default:
      fail(error, "unknown message type");
      return std::nullopt;
  }
}

std::size_t fileArgumentCount(const Message& message) {
  std::size_t n = 0;
  for (const RunArgument& a : message.arguments) n += a.isFile ? 1 : 0;
  return n;
}

bool isFileOption(std::string_view option) {
  return option == "--ca" || option == "--cert" || option == "--key" || option == "--tls-auth" ||
         option == "--auth-user-pass";
}

std::vector<RunArgument> runArgumentsFor(const std::vector<std::string>& args) {
  std::vector<RunArgument> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A value is a file only when it follows a file option and is not itself an option:
    // {"--ca","x.crt"} makes x.crt a file, while {"--ca","--verb"} makes none.
    const bool file = i > 0 && isFileOption(args[i - 1]) && !args[i].starts_with("--");
    out.push_back({args[i], file});
  }
  return out;
}

}  // namespace velmora::helper
