#pragma once
// Names the instances of a table of cases after each row's `name`: GoogleTest takes only letters,
// digits and underscores in a test's name, so every other character becomes an underscore.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace velmora::test {

struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    std::string n = info.param.name;
    for (char& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

}  // namespace velmora::test
