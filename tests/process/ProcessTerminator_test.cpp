// Which snapshot entries an executable name matches.
#include "process/ProcessTerminator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// One field of a snapshot entry, an executable name, and whether they should match.
struct MatchCase {
  const char* name;
  const char* field;
  const char* exeName;
  bool matches;
};

TEST(ExeFieldMatches, FileNamePartOrWholeFieldWithoutRegardToCase) {
  const MatchCase cases[] = {
      {"same name", "openvpn.exe", "openvpn.exe", true},
      {"upper case field", "OPENVPN.EXE", "openvpn.exe", true},
      {"mixed case name", "openvpn.exe", "OpenVPN.Exe", true},
      {"windows full path", "C:\\Program Files\\AppProfile\\openvpn.exe", "openvpn.exe", true},
      {"posix full path", "/opt/velmora/AppProfile/openvpn.exe", "openvpn.exe", true},
      {"after a colon", "C:openvpn.exe", "openvpn.exe", true},
      {"whole field", "dir\\openvpn.exe", "DIR\\OPENVPN.EXE", true},
      {"no extension", "openvpn.exe", "openvpn", false},
      {"other name", "openvpnserv2.exe", "openvpn.exe", false},
      {"only a to z fold", "\xe9.exe", "\xc9.exe", false},
      {"empty field", "", "openvpn.exe", false},
  };
  // A match needs the whole field, or the part after its last `\`, `/` or `:`, to equal the name.
  // Only A to Z are folded, so bytes outside that range must match exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exeFieldMatches(c.field, c.exeName), c.matches);
  }
}

}  // namespace
}  // namespace velmora
