#pragma once
// The one owner of a GDI object or an icon of the view: released when replaced or destroyed.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace velmora {

template <typename Handle, auto Release>
struct GdiRelease {
  void operator()(Handle handle) const noexcept { Release(handle); }
};

template <typename Handle, auto Release>
using GdiOwner = std::unique_ptr<std::remove_pointer_t<Handle>, GdiRelease<Handle, Release>>;

// Fonts, brushes and bitmaps go with DeleteObject; icons loaded with their own size with DestroyIcon.
template <typename Handle>
using GdiObject = GdiOwner<Handle, &DeleteObject>;
using IconOwner = GdiOwner<HICON, &DestroyIcon>;

}  // namespace velmora
