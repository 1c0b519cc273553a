#pragma once
// Cuts the bytes of successive reads into lines: NUL is dropped; CR LF within one read, a lone
// LF and a lone CR each end a line; an LF that begins a read right after a read that ended with
// CR completes that line end and is dropped. After each read the text of an unfinished line is
// handed on as the beginning of a line. No I/O here.
//
// A line never grows past maxLineLength bytes: a byte that would make it longer first ends the
// line gathered so far (as an entire line, rcLF) and begins the next one. Without the cap a
// program printing without line ends would make every read hand on the whole growing text, which
// costs time quadratic in its length and memory without bound.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "process/OutputTypes.h"

namespace velmora {

class LineSplitter {
 public:
  // Far above any line a driven program prints, small enough that handing a line on stays cheap.
  static constexpr std::size_t kMaxLineLength = 64 * 1024;

  // For otEntireLine, returnCode says how the line ended; for otBeginningOfLine it is unused.
  using Sink = std::function<void(const std::string& text, TOutputType type, TReturnCode returnCode)>;
  using StopFlag = std::function<bool()>;

  explicit LineSplitter(std::size_t maxLineLength = kMaxLineLength);

  // Processes one read. Stops taking bytes as soon as stopRequested() holds; the line gathered
  // so far is then kept as pending text and handed on as a partial line.
  void feed(std::string_view bytes, const Sink& deliver, const StopFlag& stopRequested);

  // The text received since the last line end.
  const std::string& pending() const { return pending_; }
  std::size_t maxLineLength() const { return maxLineLength_; }
  void reset();

 private:
  std::size_t maxLineLength_;
  std::string pending_;
  bool carryCr_ = false;
};

}  // namespace velmora
