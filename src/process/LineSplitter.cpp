/*
 * Splits successive reads into lines for a sink. Between reads it keeps only the unfinished line
 * and whether the last byte taken was a lone CR. feed does all the cutting, and reset forgets both
 * so the next read starts fresh.
 */
#include "process/LineSplitter.h"

#include <algorithm>

namespace velmora {
namespace {

bool isOrdinary(char c) { return c != '\0' && c != '\r' && c != '\n'; }

}  // namespace

// A cap of 0 becomes 1. This keeps maxLineLength_ - line.size() from wrapping below zero, and it
// lets a full line always make room for one more byte.
LineSplitter::LineSplitter(std::size_t maxLineLength) : maxLineLength_(std::max<std::size_t>(maxLineLength, 1)) {}

void LineSplitter::reset() {
  pending_.clear();
  carryCr_ = false;
}

void LineSplitter::feed(std::string_view bytes, const Sink& deliver, const StopFlag& stopRequested) {
  std::string line = std::move(pending_);
  pending_.clear();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  bool lastTakenCr = false;
  bool tookAny = false;
  while (i < n && !stopRequested()) {
    // Ordinary bytes are appended a run at a time, as far as the line has room.
    const std::size_t end = i + std::min(n - i, maxLineLength_ - line.size());
    std::size_t run = i;
    while (run < end && isOrdinary(bytes[run])) ++run;
    if (run > i) {
      line.append(bytes.data() + i, run - i);
      lastTakenCr = false;
      tookAny = true;
      i = run;
      continue;
    }
    if (isOrdinary(bytes[i])) {
      // The line is full: it ends here and the byte begins the next one.
      deliver(line, TOutputType::otEntireLine, TReturnCode::rcLF);
      line.clear();
      continue;
    }
    const char c = bytes[i];
    tookAny = true;
    if (c == '\0') {
      lastTakenCr = false;
      ++i;
      continue;
    }
    if (c == '\n' && i == 0 && carryCr_) {
      lastTakenCr = false;
      ++i;
      continue;
    }
    TReturnCode code = TReturnCode::rcLF;
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
      code = TReturnCode::rcCRLF;
      i += 2;
      lastTakenCr = false;
    } else {
      lastTakenCr = c == '\r';
      ++i;
    }
    deliver(line, TOutputType::otEntireLine, code);
    line.clear();
  }
  // The CR is carried only when it was the last byte taken. A read that is empty, or stopped
  // before its first byte, also clears it.
  carryCr_ = tookAny && lastTakenCr;
  pending_ = std::move(line);
  // Pending text is handed on after every read, so the sink sees a growing partial line until its
  // line end arrives.
  if (!pending_.empty()) deliver(pending_, TOutputType::otBeginningOfLine, TReturnCode::rcLF);
}

}  // namespace velmora
