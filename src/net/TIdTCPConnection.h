#pragma once
// One TCP connection: its I/O handler, an input buffer and the reads and writes of the relay.
// A connection is used by one thread at a time. Errors: EIdSocketError for failed calls,
// EIdConnClosedGracefully, EIdNotConnected and EIdClosedSocket as named on each call.

#include <functional>
#include <memory>
#include <string>

#include "net/TIdIOHandlerSocket.h"
#include "net/TIdStack.h"

namespace velmora {

class TIdTCPServer;

class TIdTCPConnection : public TIdComponent {  // NOLINT(readability-identifier-naming)
 public:
  TIdTCPConnection() = default;
  ~TIdTCPConnection() override;

  TIdIOHandlerSocket* IOHandler() const { return ioHandler_; }  // NOLINT(readability-identifier-naming)
  // Attaches a handler; an owned one is freed when the connection disconnects.
  void setIOHandler(TIdIOHandlerSocket* handler, bool owned);
  void setIOHandler(std::unique_ptr<TIdIOHandlerSocket> handler);
  // The socket of the handler, or null.
  TIdSocketHandle* Socket() const;  // NOLINT(readability-identifier-naming)

  int RecvBufferSize() const { return recvBufferSize_; }  // NOLINT(readability-identifier-naming)
  void setRecvBufferSize(int size) { recvBufferSize_ = size; }
  int ReadTimeout() const { return readTimeout_; }  // NOLINT(readability-identifier-naming)
  void setReadTimeout(int ms) { readTimeout_ = ms; }
  bool ClosedGracefully() const { return closedGracefully_; }  // NOLINT(readability-identifier-naming)

  // Runs the disconnect check without raising, then: a handler whose socket is allocated.
  bool Connected();  // NOLINT(readability-identifier-naming)
  void CheckForDisconnect(bool raiseExceptionIfDisconnected = true,  // NOLINT(readability-identifier-naming)
                          bool ignoreBuffer = false);
  // Every byte that can be had now (one receive at most), possibly none.
  std::string CurrentReadBuffer();  // NOLINT(readability-identifier-naming)
  // Sends all of data; EIdConnClosedGracefully or EIdNotConnected when closed.
  void Write(const std::string& data);  // NOLINT(readability-identifier-naming)
  void CloseSocket();  // NOLINT(readability-identifier-naming)
  void Disconnect();   // NOLINT(readability-identifier-naming)

  std::function<void(TIdTCPConnection*)> OnDisconnected;  // NOLINT(readability-identifier-naming)

 protected:
  void ReadFromStack(bool raiseExceptionIfDisconnected);  // NOLINT(readability-identifier-naming)
  void ResetConnection();                                  // NOLINT(readability-identifier-naming)
  void markClosedGracefully() { closedGracefully_ = true; }

 private:
  void freeHandler();

  TIdIOHandlerSocket* ioHandler_ = nullptr;
  bool ownsHandler_ = false;
  int recvBufferSize_ = 32768;
  int readTimeout_ = 0;
  bool closedGracefully_ = false;
  std::string inputBuffer_;
};

class TIdTCPServerConnection : public TIdTCPConnection {  // NOLINT(readability-identifier-naming)
 public:
  explicit TIdTCPServerConnection(TIdTCPServer* server) : server_(server) {}
  TIdTCPServer* Server() const { return server_; }  // NOLINT(readability-identifier-naming)

 private:
  TIdTCPServer* server_;
};

class TIdTCPClient : public TIdTCPConnection {  // NOLINT(readability-identifier-naming)
 public:
  std::string Host() const { return host_; }  // NOLINT(readability-identifier-naming)
  void setHost(std::string host) { host_ = std::move(host); }
  int Port() const { return port_; }  // NOLINT(readability-identifier-naming)
  void setPort(int port) { port_ = port; }
  std::string BoundIP() const { return boundIp_; }  // NOLINT(readability-identifier-naming)
  void setBoundIP(std::string ip) { boundIp_ = std::move(ip); }
  int BoundPort() const { return boundPort_; }  // NOLINT(readability-identifier-naming)
  void setBoundPort(int port) { boundPort_ = port; }
  // Whether the socket stays non-blocking once connected (off: it blocks, as usual); for a caller
  // that serves it without blocking calls and would otherwise switch it back at once.
  void setKeepNonBlocking(bool on) { keepNonBlocking_ = on; }

  // Resolves Host and connects, waiting at most timeout ms (-1 or 0: as long as the system lets
  // it; past the limit EIdSocketError 10060). A hang-up on wakeSocket (the served connection's
  // socket, -1: none), or its client leaving without a byte sent, abandons the attempt. On
  // failure the socket is closed and the error passed on (EIdSocketError: 10061 refused, 11001
  // host not found, ...).
  void Connect(int timeout = -1, int wakeSocket = -1);  // NOLINT(readability-identifier-naming)

  std::function<void(TIdTCPClient*)> OnConnected;  // NOLINT(readability-identifier-naming)

 private:
  std::string host_;
  int port_ = 0;
  std::string boundIp_;
  int boundPort_ = 0;
  bool keepNonBlocking_ = false;
};

}  // namespace velmora
