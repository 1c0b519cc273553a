#pragma once
// The messages between AppProfile/openvpn.exe (run as the user) and velmora-helper (root) on the
// helper's Unix socket. Each message is one frame: a 4-byte little-endian payload length, then the
// payload, whose first byte is the message type. File arguments travel as descriptors
// (SCM_RIGHTS) on the frame of the run request, in the order of their entries.
//
// Encoding and decoding here are pure (no descriptor is touched); HelperSocket.h does the I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::helper {

inline constexpr std::size_t kMaxPayloadBytes = 64 * 1024;
inline constexpr std::size_t kMaxDescriptors = 8;
inline constexpr const char* kDefaultSocketPath = "/run/velmora/helper.sock";

enum class MessageType : char {
  Run = 'R',             // caller: run OpenVPN with these arguments
  AddressCommand = 'A',  // caller: "release" or "renew" the addresses of all adapters
  Output = 'O',          // helper: bytes OpenVPN printed, unchanged
  Refused = 'E',         // helper: one line saying why the request was refused
  Exited = 'X',          // helper: OpenVPN's exit status (4 bytes, little-endian, signed)
  CommandDone = 'D',     // helper: an address command's exit status, then what it printed
};

// One argument of a run request: plain text, or a file that arrives as the next descriptor
// (`text` then holds the name the caller opened, for messages only).
struct RunArgument {
  std::string text;
  bool isFile = false;

  bool operator==(const RunArgument&) const = default;
};

struct Message {
  MessageType type = MessageType::Output;
  std::string body;                   // Output, Refused, AddressCommand; CommandDone's text
  std::vector<RunArgument> arguments; // Run
  std::int32_t status = 0;            // Exited, CommandDone

  bool operator==(const Message&) const = default;
};

// The payload of a message (without the length prefix).
std::string encodePayload(const Message& message);
// A whole frame: length prefix and payload.
std::string encodeFrame(const Message& message);

// Decodes one payload. Empty (with `error` set) when the payload is malformed: an unknown type, a
// truncated entry, a status of the wrong size.
std::optional<Message> decodePayload(std::string_view payload, std::string* error = nullptr);

// The number of file arguments of a run request: the descriptors that must come with it.
std::size_t fileArgumentCount(const Message& message);

// True when the argument after `option` names a file of OpenVPN's client command lines (--ca,
// --cert, --key, --tls-auth, --auth-user-pass): those travel as descriptors.
bool isFileOption(std::string_view option);

// OpenVPN's arguments as a run request: the value after each file option becomes a file entry.
std::vector<RunArgument> runArgumentsFor(const std::vector<std::string>& args);

}  // namespace velmora::helper
