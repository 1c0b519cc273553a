// Applying and restoring the resolver through a resolv.conf in a temporary directory: the file
// comes back byte for byte, whether the down script runs or the helper restores after a crash.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "helper/DnsApply.h"

namespace velmora::helper {
namespace {

namespace fs = std::filesystem;

class DnsApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-dns-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    config_.stateDirectory = dir_ + "/state";
    config_.resolvConfPath = dir_ + "/resolv.conf";
    config_.method = DnsMethod::File;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  std::string dir_;
  DnsConfig config_;
  const DnsSettings pushed_{{"198.18.8.1"}, {"velmora.test"}};
};

TEST_F(DnsApplyTest, UpWritesTheTunnelsServersAndDownRestoresByteForByte) {
  const std::string original = "# machine\nnameserver 198.18.0.1\r\noptions timeout:1\n\n";
  write(config_.resolvConfPath, original);
  ::chmod(config_.resolvConfPath.c_str(), 0640);

  const DnsOutcome up = applyDns(config_, "tun0", pushed_);
  EXPECT_TRUE(up.ok) << up.log;
  EXPECT_EQ(read(config_.resolvConfPath), resolvConfText(pushed_));

  // Applying again (OpenVPN's restart) keeps the first saved state, not the tunnel's text.
  EXPECT_TRUE(applyDns(config_, "tun0", pushed_).ok);

  const DnsOutcome down = restoreDns(config_);
  EXPECT_TRUE(down.ok) << down.log;
  EXPECT_EQ(read(config_.resolvConfPath), original);
  struct stat st {};
  ASSERT_EQ(::stat(config_.resolvConfPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only once: a second restore (the helper after the down script) changes nothing.
  write(config_.resolvConfPath, "changed later by the user\n");
  EXPECT_TRUE(restoreDns(config_).ok);
  EXPECT_EQ(read(config_.resolvConfPath), "changed later by the user\n");
}

TEST_F(DnsApplyTest, NothingPushedChangesNothing) {
  write(config_.resolvConfPath, "nameserver 198.18.0.1\n");
  EXPECT_TRUE(applyDns(config_, "tun0", DnsSettings{}).ok);
  EXPECT_EQ(read(config_.resolvConfPath), "nameserver 198.18.0.1\n");
  EXPECT_FALSE(fs::exists(config_.stateDirectory + "/dns.state"));
}

TEST_F(DnsApplyTest, AMissingResolvConfIsMissingAgainAfterwards) {
  EXPECT_TRUE(applyDns(config_, "tun0", pushed_).ok);
  EXPECT_TRUE(fs::exists(config_.resolvConfPath));
  EXPECT_TRUE(restoreDns(config_).ok);
  EXPECT_FALSE(fs::exists(config_.resolvConfPath));
}

TEST_F(DnsApplyTest, ABadDeviceNameChangesNothing) {
  write(config_.resolvConfPath, "nameserver 198.18.0.1\n");
  EXPECT_FALSE(applyDns(config_, "tun0;rm", pushed_).ok);
  EXPECT_EQ(read(config_.resolvConfPath), "nameserver 198.18.0.1\n");
}

}  // namespace
}  // namespace velmora::helper
