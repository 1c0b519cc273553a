#pragma once
// Event types of the tray component: notify events (sender) and mouse events (sender, button,
// shift state, X, Y).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace velmora {

class TVrComponent;

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };  // NOLINT(readability-identifier-naming)

enum TShiftFlag : std::uint8_t {  // NOLINT(readability-identifier-naming)
  ssShift = 1U << 0U,             // NOLINT(readability-identifier-naming)
  ssAlt = 1U << 1U,               // NOLINT(readability-identifier-naming)
  ssCtrl = 1U << 2U,              // NOLINT(readability-identifier-naming)
  ssLeft = 1U << 3U,              // NOLINT(readability-identifier-naming)
  ssRight = 1U << 4U,             // NOLINT(readability-identifier-naming)
  ssMiddle = 1U << 5U,            // NOLINT(readability-identifier-naming)
};

// A set of TShiftFlag values.
class TShiftState {  // NOLINT(readability-identifier-naming)
 public:
  constexpr TShiftState() = default;
  constexpr TShiftState(TShiftFlag flag) : bits_(flag) {}  // NOLINT(google-explicit-constructor)
  constexpr bool contains(TShiftFlag flag) const { return (bits_ & flag) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr TShiftState operator|(TShiftState other) const { return TShiftState(bits_ | other.bits_); }
  constexpr bool operator==(const TShiftState&) const = default;

 private:
  constexpr explicit TShiftState(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

// A click-like event with the component as sender. Accepts a handler that takes the sender or
// one that takes nothing, so that a handler needing no sender stays a plain lambda.
class TNotifyEvent {  // NOLINT(readability-identifier-naming)
 public:
  TNotifyEvent() = default;
  TNotifyEvent(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  template <typename F>
    requires(!std::same_as<std::decay_t<F>, TNotifyEvent> &&
             (std::invocable<F&, TVrComponent&> || std::invocable<F&>))
  TNotifyEvent(F handler) {  // NOLINT(google-explicit-constructor)
    if constexpr (std::invocable<F&, TVrComponent&>)
      fn_ = std::move(handler);
    else
      fn_ = [h = std::move(handler)](TVrComponent&) mutable { h(); };
  }

  explicit operator bool() const { return static_cast<bool>(fn_); }
  void operator()(TVrComponent& sender) const { fn_(sender); }

 private:
  std::function<void(TVrComponent&)> fn_;
};

using TMouseEvent = std::function<void(TVrComponent& Sender, TMouseButton Button, TShiftState Shift, int X,  // NOLINT
                                       int Y)>;                                                            // NOLINT
using TMouseMoveEvent = std::function<void(TVrComponent& Sender, TShiftState Shift, int X, int Y)>;        // NOLINT

// Opens the pop-up menu at the given screen position.
using TPopupMenu = std::function<void(int X, int Y)>;  // NOLINT(readability-identifier-naming)

}  // namespace velmora
