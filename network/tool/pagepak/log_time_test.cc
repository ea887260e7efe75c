/*
 * Checks the time text against fixed calendar fields, so neither the clock nor the time zone
 * affects the result. One test covers ordinary dates and padding, the other values outside the
 * name tables and digit widths.
 */
#include "pagepak/log_time.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

struct tm Fields(int year, int month, int day, int weekday, int hour, int minute, int second) {
  struct tm fields;
  memset(&fields, 0, sizeof fields);
  // struct tm counts years from 1900 and months from 0, so February 2003 is stored as 103 and 1.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_wday = weekday;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

TEST(LogTime, FormatsEveryFieldWithLeadingZeros) {
  struct Case {
    struct tm fields;
    const char* text;
  } cases[] = {
      {Fields(2003, 2, 27, 4, 14, 30, 59), "Thu Feb 27 14:30:59 2003"},
      {Fields(2025, 1, 5, 0, 0, 0, 0), "Sun Jan 05 00:00:00 2025"},
      {Fields(1999, 12, 31, 5, 23, 59, 60), "Fri Dec 31 23:59:60 1999"},
      {Fields(2024, 6, 10, 1, 9, 8, 7), "Mon Jun 10 09:08:07 2024"},
      {Fields(2024, 3, 1, 6, 12, 0, 1), "Sat Mar 01 12:00:01 2024"},
      {Fields(999, 7, 2, 2, 1, 1, 1), "Tue Jul 02 01:01:01 0999"},
  };
  for (const Case& c : cases) {
    char text[kLogTimeSize];
    PAGEPAK_FormatLogTime(&c.fields, text);
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST(LogTime, FieldsOutOfRangeStayInTheBuffer) {
  // Month 13 becomes index 12 and weekday 7 stays 7, each the first index past its table.
  struct tm fields = Fields(123456, 13, 99, 7, 99, 99, 99);
  char text[kLogTimeSize + 1];
  // Marks the byte just past the buffer's stated size, to show a write that runs over.
  text[kLogTimeSize] = 'X';
  PAGEPAK_FormatLogTime(&fields, text);
  EXPECT_EQ(std::string(text), "??? ??? 99 99:99:99 3456");
  EXPECT_EQ(text[kLogTimeSize], 'X');
}

}  // namespace
