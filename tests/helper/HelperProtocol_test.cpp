// The helper's wire format: every message survives a round trip, and malformed payloads are
// recognised rather than misread.

#include <gtest/gtest.h>

#include "platform/HelperProtocol.h"

namespace velmora::helper {
namespace {

// Each message must survive an encode and decode unchanged. The cases cover an empty argument, a
// body with CR, NUL and no final newline, and a negative exit status.
TEST(HelperProtocol, MessagesRoundTrip) {
  const Message cases[] = {
      {MessageType::Run, {}, {{"--client", false}, {"AppProfile/cert/ca.crt", true}, {"", false}}, 0},
      {MessageType::AddressCommand, "release", {}, 0},
      {MessageType::Output, std::string("line\r\npartial\0x", 16), {}, 0},
      {MessageType::Refused, "velmora-helper: request refused: x", {}, 0},
      {MessageType::Exited, {}, {}, -3},
      {MessageType::CommandDone, "dhclient -r: done\n", {}, 2},
  };
  for (const Message& m : cases) {
    SCOPED_TRACE(static_cast<char>(m.type));
    const std::string frame = encodeFrame(m);
    // At least the 4-byte length header plus a 1-byte message type.
    ASSERT_GE(frame.size(), 5u);
    // The header is read least significant byte first; for example, a 9-byte payload gives the
    // bytes 09 00 00 00.
    const std::uint32_t length = static_cast<unsigned char>(frame[0]) | static_cast<unsigned char>(frame[1]) << 8 |
                                 static_cast<unsigned char>(frame[2]) << 16 | static_cast<unsigned char>(frame[3]) << 24;
    EXPECT_EQ(length, frame.size() - 4);
    // decodePayload takes the payload without its 4-byte header.
    const auto decoded = decodePayload(std::string_view(frame).substr(4));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, m);
  }
}

// Each payload must fail to decode, and the failure must come with a non-empty error text so a
// refusal can be explained.
TEST(HelperProtocol, MalformedPayloadsAreRejected) {
  const struct {
    const char* name;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"unknown type", "Z"},
      {"truncated argument header", std::string("RA\x05\x01", 4)},
      {"argument longer than the payload", std::string("RA\x09\x00\x00\x00" "abc", 9)},
      {"unknown argument kind", std::string("RQ\x00\x00\x00\x00", 6)},
      {"short exit status", std::string("X\x01\x00", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(decodePayload(c.payload, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

// runArgumentsFor marks a value as a file only when it follows a file option. ta.key after
// --tls-auth and account.dat after --auth-user-pass are files. The "1" after ta.key is not.
// Neither is "--verb" after --ca, because an option cannot be a value. That gives a count of 2.
TEST(HelperProtocol, FileArgumentsAreTheValuesOfFileOptions) {
  const std::vector<RunArgument> args = runArgumentsFor(
      {"--client", "--tls-auth", "AppProfile/cert/ta.key", "1", "--auth-user-pass", "AppProfile/account.dat", "--ca", "--verb"});
  ASSERT_EQ(args.size(), 8u);
  EXPECT_TRUE(args[2].isFile);
  EXPECT_FALSE(args[3].isFile);
  EXPECT_TRUE(args[5].isFile);
  EXPECT_FALSE(args[7].isFile) << "an option after a file option is no file";
  EXPECT_EQ(fileArgumentCount(Message{MessageType::Run, {}, args, 0}), 2u);
}

}  // namespace
}  // namespace velmora::helper
