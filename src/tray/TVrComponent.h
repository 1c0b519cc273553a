#pragma once
// The base of the tray component: a plain component that carries its version text.

#include <string>

namespace velmora {

class TVrComponent {  // NOLINT(readability-identifier-naming)
 public:
  TVrComponent() = default;
  virtual ~TVrComponent() = default;
  TVrComponent(const TVrComponent&) = delete;
  TVrComponent& operator=(const TVrComponent&) = delete;

  const std::string& Version() const { return version_; }  // NOLINT(readability-identifier-naming)

 private:
  std::string version_ = "1.3";
};

}  // namespace velmora
