#pragma once
// The two failures that end a run with a message to the user.

#include <stdexcept>
#include <string>

namespace velmora {

class TCreatePipeError : public std::runtime_error {  // NOLINT(readability-identifier-naming)
 public:
  using std::runtime_error::runtime_error;
};

class TCreateProcessError : public std::runtime_error {  // NOLINT(readability-identifier-naming)
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora
