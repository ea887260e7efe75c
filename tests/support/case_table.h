// Tables of cases run as parameterized tests: each case is a test of its own,
// named by its title, in a fresh fixture.
#ifndef TESTS_SUPPORT_CASE_TABLE_H_
#define TESTS_SUPPORT_CASE_TABLE_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// What every case of a table starts with: its title, which must be a valid
// test name.  A case's struct derives from it.
struct TableCase {
  std::string title;
};

// GoogleTest prints a case, as in "where GetParam() = ...", as its title.
inline std::ostream& operator<<(std::ostream& out, const TableCase& table_case) {
  return out << table_case.title;
}

// The name of a case: its title.  Pass it as the last argument of
// INSTANTIATE_TEST_SUITE_P.
template <class Case>
std::string CaseTitle(const ::testing::TestParamInfo<Case>& info) {
  return info.param.title;
}

#endif  // TESTS_SUPPORT_CASE_TABLE_H_
