// The name a table of test cases gives each of its rows: its `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace varnel::test {

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& row) {
    return row.param.name;
}

}  // namespace varnel::test
