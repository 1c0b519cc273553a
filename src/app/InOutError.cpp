#include "app/InOutError.h"

#include <cerrno>

namespace velmora {

EInOutError::EInOutError(int code) : std::runtime_error(inOutErrorText(code)), ErrorCode(code) {}

std::string inOutErrorText(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

int inOutErrorCode(int error, FileStep step, bool directoryExists) {
  switch (error) {
    case ENOENT:
      // A file that is being created can only be missing a directory of its path.
      return step == FileStep::Open && directoryExists ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return 101;
    case EBUSY:
      return 32;  // sharing violation
    case EEXIST:
      return 80;  // file exists
    case EINVAL:
      return 87;  // invalid parameter
    case EFBIG:
      return 223;  // file too large
    case EIO:
      return 1117;  // device I/O error
    default:
      return 31;  // general failure
  }
}

}  // namespace velmora
