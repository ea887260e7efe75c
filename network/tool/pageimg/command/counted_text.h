// A count as pageimg's summaries say it, its noun in the right number:
// "1 error", "0 errors", "2 errors".
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_COUNTED_TEXT_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_COUNTED_TEXT_H_

#include <string>

// count and one (for a count of 1) or more (for any other).
std::string Counted(unsigned long long count, const char* one, const char* more);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_COUNTED_TEXT_H_
