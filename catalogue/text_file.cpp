/*
 * Moves one position through bytes that the reader only views, so their owner must outlive it.
 */
#include "catalogue/text_file.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "frame/error_trap.h"
#include "platform/dos/dos_errors.h"

namespace kv {

LineReader::LineReader(std::string_view bytes) : bytes_(bytes) {
  end_ = bytes_.find('\x1a');
  if (end_ == std::string_view::npos) end_ = bytes_.size();
}

void LineReader::SkipLineEnd() {
  // CR is tested before LF so that CR LF goes as one end; LF CR counts as two, with an empty line
  // between.
  if (pos_ < end_ && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
}

std::string LineReader::ReadLine(SharedState& state) {
  if (AtEnd()) RaiseError(state, kErrInputPastEnd);
  std::size_t stop = pos_;
  while (stop < end_ && bytes_[stop] != '\r' && bytes_[stop] != '\n') ++stop;
  std::string line(bytes_.substr(pos_, stop - pos_));
  pos_ = stop;
  SkipLineEnd();
  return line;
}

long LineReader::ReadNumber(SharedState& state) {
  double value = std::round(BasicVal(ReadLine(state)));
  // Clamped before the cast, as converting a double beyond the range of long is undefined.
  return static_cast<long>(
      std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace kv
