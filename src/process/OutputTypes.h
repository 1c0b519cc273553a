#pragma once
// The runner's enumerations, each in its declared order (form data names the values).

#include <cstdint>

namespace velmora {

enum class TReturnCode : std::uint8_t { rcCRLF, rcLF };  // NOLINT(readability-identifier-naming)

enum class TOutputType : std::uint8_t { otEntireLine, otBeginningOfLine };  // NOLINT(readability-identifier-naming)

enum class TShowWindow : std::uint8_t {  // NOLINT(readability-identifier-naming)
  swHIDE,
  swMAXIMIZE,
  swMINIMIZE,
  swRESTORE,
  swSHOW,
  swSHOWDEFAULT,
  swSHOWMAXIMIZED,
  swSHOWMINIMIZED,
  swSHOWMINNOACTIVE,
  swSHOWNA,
  swSHOWNOACTIVATE,
  swSHOWNORMAL,
};

enum class TCreationFlag : std::uint8_t {  // NOLINT(readability-identifier-naming)
  fCREATE_DEFAULT_ERROR_MODE,
  fCREATE_NEW_CONSOLE,
  fCREATE_NEW_PROCESS_GROUP,
  fCREATE_SEPARATE_WOW_VDM,
  fCREATE_SHARED_WOW_VDM,
  fCREATE_SUSPENDED,
  fCREATE_UNICODE_ENVIRONMENT,
  fDEBUG_PROCESS,
  fDEBUG_ONLY_THIS_PROCESS,
  fDETACHED_PROCESS,
};

// The platform's show-window code for a value (SW_HIDE = 0 ... SW_SHOWNORMAL = 1). A child on
// this platform has no console window, so the code is carried but means nothing here.
constexpr std::uint16_t showWindowCode(TShowWindow value) {
  constexpr std::uint16_t kCodes[] = {0, 3, 6, 9, 5, 10, 3, 2, 7, 8, 4, 1};
  return kCodes[static_cast<std::uint8_t>(value)];
}

// The platform's process creation flag for a value (CREATE_NEW_CONSOLE = 0x10 ...). The new
// console stands for a session of the child's own; the others are carried only.
constexpr std::uint32_t creationFlagValue(TCreationFlag value) {
  constexpr std::uint32_t kFlags[] = {0x04000000, 0x10, 0x200, 0x800, 0x1000, 0x4, 0x400, 0x1, 0x2, 0x8};
  return kFlags[static_cast<std::uint8_t>(value)];
}

// The normal priority class, combined into the creation flags of every run.
inline constexpr std::uint32_t kNormalPriorityClass = 32;

}  // namespace velmora
