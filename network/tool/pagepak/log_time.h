// The log's time text, "Www Mmm DD HH:MM:SS YYYY": English names from our own
// tables, whatever the locale, and a leading zero on every two-digit number.
#ifndef NETWORK_TOOL_PAGEPAK_LOG_TIME_H_
#define NETWORK_TOOL_PAGEPAK_LOG_TIME_H_

#include <stddef.h>
#include <time.h>

const size_t kLogTimeLength = 24;
const size_t kLogTimeSize = kLogTimeLength + 1;  // the text and its NUL

// Writes the time text of the calendar fields into out, always 24 characters:
// a name out of range reads "???", a number keeps only its low digits.
void PAGEPAK_FormatLogTime(const struct tm* fields, char out[kLogTimeSize]);

// Writes the time text of the current local time into out.  Returns 0, or -1
// after printing a message when the clock or the time zone cannot be read.
int PAGEPAK_CurrentLogTime(char out[kLogTimeSize]);

#endif  // NETWORK_TOOL_PAGEPAK_LOG_TIME_H_
