#pragma once
// Placeholder interface of the port mapper; the net layer replaces it.

#include <cstddef>
#include <deque>
#include <string>

namespace velmora {

class TIdSocketHandle {
 public:
  std::string IP() const { return ip_; }
  void setIP(std::string ip) { ip_ = std::move(ip); }
  int Port() const { return port_; }
  void setPort(int port) { port_ = port; }

 private:
  std::string ip_;
  int port_ = 0;
};

class TIdSocketHandles {
 public:
  TIdSocketHandle& Add() { return items_.emplace_back(); }
  void Clear() { items_.clear(); }
  std::size_t Count() const { return items_.size(); }
  TIdSocketHandle& operator[](std::size_t i) { return items_.at(i); }

 private:
  std::deque<TIdSocketHandle> items_;
};

class TIdMappedPortTCP {
 public:
  bool Active() const { return active_; }
  void setActive(bool active) { active_ = active; }
  TIdSocketHandles& Bindings() { return bindings_; }
  std::string MappedHost() const { return host_; }
  void setMappedHost(std::string host) { host_ = std::move(host); }
  int MappedPort() const { return port_; }
  void setMappedPort(int port) { port_ = port; }

 private:
  bool active_ = false;
  TIdSocketHandles bindings_;
  std::string host_;
  int port_ = 0;
};

}  // namespace velmora
