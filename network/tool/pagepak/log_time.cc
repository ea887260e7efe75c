/*
 * Turns calendar fields into a text of fixed width without printf or the locale.
 * PAGEPAK_CurrentLogTime reads the clock, converts it to local fields and hands them to
 * PAGEPAK_FormatLogTime, which moves one pointer through the buffer as each helper returns the end
 * of what it wrote.
 */
#include "pagepak/log_time.h"

#include <stdio.h>
#include <string.h>

static const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const int kDaysPerWeek = 7;
static const int kMonthsPerYear = 12;
static const size_t kNameLength = 3;
static const int kTmYearBase = 1900;

// An out-of-range field gets "???" rather than a read past the table.
static const char* TableName(const char* const* table, int count, int index) {
  return index >= 0 && index < count ? table[index] : "???";
}

// Writes value as exactly digits decimal digits, leading zeros kept, higher
// digits dropped; a negative value reads as 0.  Returns the end of the text.
static char* PutDigits(char* out, int value, int digits) {
  unsigned rest = value < 0 ? 0u : static_cast<unsigned>(value);
  // Fills from the right: 7 in two digits gives "07", 123456 in four gives "3456".
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  return out + digits;
}

static char* PutText(char* out, const char* text, size_t length) {
  memcpy(out, text, length);
  return out + length;
}

// The widths add up to 3+1+3+1+2+1+2+1+2+1+2+1+4 = 24, and the NUL takes the last byte of out.
void PAGEPAK_FormatLogTime(const struct tm* fields, char out[kLogTimeSize]) {
  char* p = PutText(out, TableName(kDayNames, kDaysPerWeek, fields->tm_wday), kNameLength);
  *p++ = ' ';
  p = PutText(p, TableName(kMonthNames, kMonthsPerYear, fields->tm_mon), kNameLength);
  *p++ = ' ';
  p = PutDigits(p, fields->tm_mday, 2);
  *p++ = ' ';
  p = PutDigits(p, fields->tm_hour, 2);
  *p++ = ':';
  p = PutDigits(p, fields->tm_min, 2);
  *p++ = ':';
  p = PutDigits(p, fields->tm_sec, 2);
  *p++ = ' ';
  p = PutDigits(p, fields->tm_year + kTmYearBase, 4);
  *p = '\0';
}

int PAGEPAK_CurrentLogTime(char out[kLogTimeSize]) {
  const time_t now = time(NULL);
  struct tm fields;
#ifdef _WIN32
  // localtime_s takes the result first and returns 0 on success; localtime_r takes it last and
  // returns NULL on failure.
  const bool converted = now != static_cast<time_t>(-1) && localtime_s(&fields, &now) == 0;
#else
  const bool converted = now != static_cast<time_t>(-1) && localtime_r(&now, &fields) != NULL;
#endif
  if (!converted) {
    printf("Read local time fail!\n");
    return -1;
  }
  PAGEPAK_FormatLogTime(&fields, out);
  return 0;
}
