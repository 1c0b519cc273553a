#pragma once
// The base of the component classes that are owned in one place and never copied or moved: the
// window's components and the network and tray components.

namespace velmora {

class Uncopyable {
 public:
  Uncopyable() = default;
  virtual ~Uncopyable() = default;
  Uncopyable(const Uncopyable&) = delete;
  Uncopyable& operator=(const Uncopyable&) = delete;
};

}  // namespace velmora
