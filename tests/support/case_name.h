// Names for the rows of table-driven tests, so that a failing row can be found from the test's
// name: each row carries a `what` text, the test's suffix is that text as an identifier, and the
// row's PrintTo prints the text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace kv::test {

// The words of `what` run together, each begun with a capital ("MID: the first sequence name"
// becomes "MIDTheFirstSequenceName"); all but letters and digits goes. An underscore keeps two
// numbers apart that would otherwise read as one ("version 2: 48 bytes" gives "Version2_48Bytes").
inline std::string CaseName(std::string_view what) {
  std::string name;
  bool wordStart = true;
  for (char c : what) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte)) {
      wordStart = true;
      continue;
    }
    if (wordStart && std::isdigit(byte) && !name.empty() &&
        std::isdigit(static_cast<unsigned char>(name.back())))
      name += '_';
    name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
    wordStart = false;
  }
  return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for rows with a `what` text. GoogleTest itself
// refuses a name that is empty, holds another character, or comes twice in a suite.
struct NameOfRow {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return CaseName(info.param.what);
  }
};

}  // namespace kv::test
