#pragma once
// The base of the tray component: a plain component that carries its version text.

#include <string>

#include "base/Uncopyable.h"

namespace velmora {

class TVrComponent : public Uncopyable {  // NOLINT(readability-identifier-naming)
 public:
  const std::string& Version() const { return version_; }  // NOLINT(readability-identifier-naming)

 private:
  std::string version_ = "1.3";
};

}  // namespace velmora
