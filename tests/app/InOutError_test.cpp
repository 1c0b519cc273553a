/*
 * Checks EInOutError's message for each code and the code inOutErrorCode picks from an errno
 * value, the file step and whether the directory exists. Known codes have fixed texts; any other
 * code reads "I/O error N". ENOENT gives 2 only when opening in an existing directory and 3
 * otherwise. ENOTDIR gives 3; EMFILE and ENFILE give 4; EACCES, EPERM, EROFS and EISDIR give 5;
 * ENOSPC gives 101; anything else, such as EIO, gives 1117.
 */
#include "app/InOutError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmora {
namespace {

TEST(InOutError, TextsByCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{2, "File not found"},      {3, "Invalid filename"},        {4, "Too many open files"},
               {5, "File access denied"},  {100, "Read beyond end of file"}, {101, "Disk full"},
               {106, "Invalid numeric input"}, {32, "I/O error 32"},        {1117, "I/O error 1117"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // ErrorCode keeps the code as given, so callers can branch on the number while what() carries
    // the text.
    const EInOutError error(c.code);
    EXPECT_EQ(std::string(error.what()), c.text);
    EXPECT_EQ(error.ErrorCode, c.code);
  }
}

TEST(InOutError, CodesFromErrno) {
  const struct {
    const char* name;
    int error;
    FileStep step;
    bool directoryExists;
    int code;
  } cases[] = {
      {"missing file", ENOENT, FileStep::Open, true, 2},
      {"missing directory on open", ENOENT, FileStep::Open, false, 3},
      {"missing directory on create", ENOENT, FileStep::Create, false, 3},
      {"create: a missing name is always a directory", ENOENT, FileStep::Create, true, 3},
      {"component is a file", ENOTDIR, FileStep::Open, false, 3},
      {"too many open files", EMFILE, FileStep::Open, true, 4},
      {"system file table full", ENFILE, FileStep::Create, true, 4},
      {"permission", EACCES, FileStep::Open, true, 5},
      {"operation not permitted", EPERM, FileStep::Create, true, 5},
      {"read-only file system", EROFS, FileStep::Create, true, 5},
      {"a directory in the file's place", EISDIR, FileStep::Transfer, true, 5},
      {"disk full", ENOSPC, FileStep::Transfer, true, 101},
      {"device error", EIO, FileStep::Transfer, true, 1117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inOutErrorCode(c.error, c.step, c.directoryExists), c.code);
  }
}

}  // namespace
}  // namespace velmora
