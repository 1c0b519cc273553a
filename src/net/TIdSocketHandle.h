#pragma once
// One socket with its local and peer addresses (IPv4 only).
//
// Threads: a handle belongs to one thread, which alone creates, uses and closes its socket.
// The one exception is Interrupt(), which any thread may call: it shuts the socket down in both
// directions, which wakes the owner from any wait or blocking call on it (poll reports the
// hang-up, accept and connect return), and marks the handle as interrupted so that the owner
// treats it as closed. The owner then closes the descriptor itself, so a descriptor number is
// never reused while another thread may still be waiting on it.
//
// Errors: every failed call raises EIdSocketError with the Windows Sockets number, but binding to
// an address in use raises EIdCouldNotBindSocket.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace velmora {

class TIdSocketHandle {  // NOLINT(readability-identifier-naming)
 public:
  TIdSocketHandle() = default;
  ~TIdSocketHandle();
  TIdSocketHandle(const TIdSocketHandle&) = delete;
  TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

  std::string IP() const { return ip_; }                         // NOLINT(readability-identifier-naming)
  void setIP(std::string ip) { ip_ = std::move(ip); }
  int Port() const { return port_; }                              // NOLINT(readability-identifier-naming)
  void setPort(int port) { port_ = port; }
  int ClientPortMin() const { return clientPortMin_; }            // NOLINT(readability-identifier-naming)
  void setClientPortMin(int port) { clientPortMin_ = port; }
  int ClientPortMax() const { return clientPortMax_; }            // NOLINT(readability-identifier-naming)
  void setClientPortMax(int port) { clientPortMax_ = port; }
  std::string PeerIP() const { return peerIp_; }                  // NOLINT(readability-identifier-naming)
  int PeerPort() const { return peerPort_; }                      // NOLINT(readability-identifier-naming)
  void SetPeer(std::string ip, int port);                         // NOLINT(readability-identifier-naming)

  bool HandleAllocated() const { return fd_.valid(); }           // NOLINT(readability-identifier-naming)
  int Handle() const { return fd_.get(); }                        // NOLINT(readability-identifier-naming)
  // True once Interrupt() ran on the current socket.
  bool Interrupted() const { return interrupted_.load(std::memory_order_acquire); }  // NOLINT(readability-identifier-naming)

  // Closes any socket held, then creates an IPv4 stream socket (EIdInvalidSocket on failure),
  // one that does not block when asked.
  void AllocateSocket(bool nonBlocking = false);  // NOLINT(readability-identifier-naming)
  // Whether the socket held does not block, as this handle set it.
  bool NonBlocking() const { return nonBlocking_; }  // NOLINT(readability-identifier-naming)
  // Makes the socket non-blocking unless it is already.
  void SetNonBlocking();  // NOLINT(readability-identifier-naming)
  void SetReuseAddress();  // NOLINT(readability-identifier-naming)
  void SetNoDelay();       // NOLINT(readability-identifier-naming)
  // Binds to IP:Port (or tries ClientPortMax down to ClientPortMin when Port is 0 and both are
  // set), then reads IP and Port back from the socket.
  void Bind();                       // NOLINT(readability-identifier-naming)
  void Listen(int backlog);          // NOLINT(readability-identifier-naming)
  // Waits at most timeoutMs (negative: without limit) for the socket to become readable.
  bool Readable(int timeoutMs);  // NOLINT(readability-identifier-naming)
  // Accepts one connection from a listening socket into this (empty) handle and fills both
  // names. Returns the system error number instead of raising (0 on success).
  int Accept(int listeningSocket);  // NOLINT(readability-identifier-naming)
  // The same for a server whose connections do not block: the socket comes non-blocking, the
  // peer's name comes with the accept, and the local name is the listening one unless that
  // listens on every interface.
  int AcceptNonBlocking(const TIdSocketHandle& listening);  // NOLINT(readability-identifier-naming)
  // Connects to the peer set with SetPeer, waiting at most timeoutMs (-1 or 0: as long as the
  // system lets it; past the limit: EIdSocketError 10060). wakeSocket is a socket the caller is
  // serving (-1: none): a hang-up or error on it, or its peer leaving without having sent a
  // byte, abandons the connect with the reason for it.
  // With keepNonBlocking the socket stays non-blocking after the connect.
  void Connect(int wakeSocket = -1, int timeoutMs = -1, bool keepNonBlocking = false);  // NOLINT(readability-identifier-naming)
  void UpdateBindingLocal();  // NOLINT(readability-identifier-naming)
  void UpdateBindingPeer();   // NOLINT(readability-identifier-naming)
  // Shutdown for sending; returns the system error number (0 on success).
  int ShutdownWrite();  // NOLINT(readability-identifier-naming)
  // Shutdown for sending unless done already, then close; a second close does nothing. Owner
  // thread only.
  void CloseSocket();  // NOLINT(readability-identifier-naming)
  // Any thread: wakes the owner and marks the socket closed (see above).
  void Interrupt();  // NOLINT(readability-identifier-naming)

 private:
  void raiseIf(int systemError);
  // Takes a new socket in place of none, as not interrupted and not shut down.
  void adopt(UniqueFd fd, bool nonBlocking);

  std::string ip_;
  int port_ = 0;
  int clientPortMin_ = 0;
  int clientPortMax_ = 0;
  std::string peerIp_;
  int peerPort_ = 0;
  bool nonBlocking_ = false;
  bool writeShut_ = false;
  std::atomic<bool> interrupted_{false};
  std::mutex lock_;  // guards fd_ between the owner's close and another thread's Interrupt()
  UniqueFd fd_;
};

// The bindings of a server: an owned, ordered collection.
class TIdSocketHandles {  // NOLINT(readability-identifier-naming)
 public:
  TIdSocketHandles() = default;
  TIdSocketHandles(const TIdSocketHandles&) = delete;
  TIdSocketHandles& operator=(const TIdSocketHandles&) = delete;

  // A new binding with IP empty and Port = DefaultPort.
  TIdSocketHandle& Add();  // NOLINT(readability-identifier-naming)
  // Frees every binding, closing the sockets they still hold.
  void Clear();  // NOLINT(readability-identifier-naming)
  std::size_t Count() const { return items_.size(); }  // NOLINT(readability-identifier-naming)
  TIdSocketHandle& operator[](std::size_t index) { return *items_.at(index); }
  const TIdSocketHandle& operator[](std::size_t index) const { return *items_.at(index); }
  int DefaultPort() const { return defaultPort_; }  // NOLINT(readability-identifier-naming)
  void setDefaultPort(int port) { defaultPort_ = port; }

 private:
  std::vector<std::unique_ptr<TIdSocketHandle>> items_;
  int defaultPort_ = 0;
};

}  // namespace velmora
