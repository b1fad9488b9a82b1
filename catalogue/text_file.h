// Reading text files line by line as the DOS programs wrote them: lines end at CR LF (a lone CR
// or LF ends one too), and a 1Ah byte ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "frame/shared_state.h"

namespace kv {

class LineReader {
 public:
  explicit LineReader(std::string_view bytes);

  bool AtEnd() const { return pos_ >= end_; }
  // The next line without its line end. Reading past the end raises error 62.
  std::string ReadLine(SharedState& state);
  // The next line as a number, leading blanks skipped, rounded to a whole number and held
  // within the range of an int.
  long ReadNumber(SharedState& state);

  // Raw access for readers that take a line by its own length bytes.
  std::string_view rest() const { return bytes_.substr(pos_, end_ - pos_); }
  void Skip(std::size_t n) { pos_ = std::min(end_, pos_ + n); }
  // Consumes one line end (CR LF, CR or LF) if one stands at the position.
  void SkipLineEnd();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace kv
