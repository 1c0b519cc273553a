#pragma once
// The relay fixture the TIdMappedPortTCP tests share: a relay on 127.0.0.1, port 0, that records
// its events, run with every data path and thread manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/IdExceptions.h"
#include "net/LoopbackPeer.h"
#include "net/TIdMappedPortTCP.h"
#include "net/TIdThreadMgrPool.h"
#include "platform/Socket.h"

namespace velmora::test {

// Every relay behaviour holds on both data paths (a data event assigned: bytes copied through the
// process; none: moved inside the kernel) and with both thread managers (a new thread per
// connection; pooled threads).
enum class Path { kCopy, kZeroCopy };
enum class Threads { kDefault, kPooled };
struct Variant {
  Path path;
  Threads threads;
};

inline std::string variantName(const testing::TestParamInfo<Variant>& info) {
  return std::string(info.param.path == Path::kCopy ? "Copy" : "ZeroCopy") +
         (info.param.threads == Threads::kDefault ? "NewThreads" : "PooledThreads");
}

// A relay on 127.0.0.1, port 0, that records its events.
class Relay {
 public:
  explicit Relay(int targetPort, std::string host = "127.0.0.1", Variant variant = {Path::kCopy, Threads::kDefault},
                 const std::function<void(TIdMappedPortTCP&)>& configure = {})
      : variant_(variant) {
    if (variant.threads == Threads::kPooled) relay.setThreadMgr(&pool);
    relay.setMappedHost(std::move(host));
    relay.setMappedPort(targetPort);
    relay.Bindings().Add().setIP("127.0.0.1");
    relay.OnConnect = [this](TIdPeerThread*) { note("connect"); };
    relay.OnOutboundConnect = [this](TIdMappedPortThread*, const std::exception* e) {
      note(e ? std::string("outbound failed: ") + e->what() : "outbound connected");
    };
    if (variant.path == Path::kCopy) {
      relay.OnExecute = [this](TIdPeerThread* t) { localBytes += static_cast<TIdMappedPortThread*>(t)->NetData().size(); };
      relay.OnOutboundData = [this](TIdMappedPortThread* t) { remoteBytes += t->NetData().size(); };
    }
    relay.OnOutboundDisconnect = [this](TIdMappedPortThread*) { note("outbound disconnect"); };
    relay.OnDisconnect = [this](TIdPeerThread* t) {
      auto* mapped = static_cast<TIdMappedPortThread*>(t);
      if (mapped->OutboundClient() && mapped->OutboundClient()->Socket()) {
        (mapped->ZeroCopy() ? zeroCopyPairs : copyPairs)++;
      }
      note("disconnect");
    };
    relay.OnException = [this](TIdPeerThread*, const std::exception& e) {
      if (auto* s = dynamic_cast<const EIdSocketError*>(&e)) lastSocketError = s->LastError();
      note(std::string("exception: ") + e.what());
    };
    if (configure) configure(relay);
    relay.setActive(true);
  }
  int port() { return relay.Bindings()[0].Port(); }
  void note(const std::string& what) {
    std::lock_guard lock(m);
    events.push_back(what);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(m);
    return events;
  }
  bool has(const std::string& what) {
    auto e = snapshot();
    return std::find(e.begin(), e.end(), what) != e.end();
  }
  bool waitIdle() { return waitUntil([&] { return relay.ActivePeerCount() == 0 && has("disconnect"); }); }
  bool copies() const { return variant_.path == Path::kCopy; }
  // Every pair that relayed went the way the variant asks for.
  // Where the system cannot move bytes inside the kernel, the zero-copy variant falls back to the
  // copy path, and every pair must have taken it.
  void expectPathUsed() {
    if (copies()) {
      EXPECT_EQ(zeroCopyPairs, 0);
    } else if (!sock::kernelMoveAvailable()) {
      EXPECT_EQ(zeroCopyPairs, 0);
      EXPECT_GT(copyPairs, 0);
    } else {
      EXPECT_EQ(copyPairs, 0);
      EXPECT_GT(zeroCopyPairs, 0);
    }
  }

  // The events' targets come first, so that they outlive the pairs the relay ends on its way out.
  Variant variant_;
  std::mutex m;
  std::vector<std::string> events;
  std::atomic<std::size_t> localBytes{0};
  std::atomic<std::size_t> remoteBytes{0};
  std::atomic<int> lastSocketError{0};
  std::atomic<int> copyPairs{0};
  std::atomic<int> zeroCopyPairs{0};
  TIdThreadMgrPool pool;  // outlives the relay's threads
  TIdMappedPortTCP relay;
};

class MappedPort : public testing::TestWithParam<Variant> {
 protected:
  std::unique_ptr<Relay> makeRelay(int targetPort, std::string host = "127.0.0.1",
                                   const std::function<void(TIdMappedPortTCP&)>& configure = {}) {
    return std::make_unique<Relay>(targetPort, std::move(host), GetParam(), configure);
  }
};

}  // namespace velmora::test
