#pragma once
// The one owner of an OS resource: releases it in the destructor, move-only. Traits name the
// value type, the value that means "none", which values are real, and how one is released:
//   struct Traits { using Value = ...; static Value none(); static bool valid(Value);
//                   static void close(Value) noexcept; };

#include <utility>

namespace velmora {

template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Value get() const { return value_; }
  bool valid() const { return Traits::valid(value_); }
  explicit operator bool() const { return valid(); }
  Value release() { return std::exchange(value_, Traits::none()); }
  void reset(Value value = Traits::none()) noexcept {
    if (valid()) Traits::close(value_);
    value_ = value;
  }

 private:
  Value value_ = Traits::none();
};

}  // namespace velmora
