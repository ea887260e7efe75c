/*
 * Joins a count to its noun; only exactly 1 takes the singular.
 */
#include "pageimg/command/counted_text.h"

std::string Counted(unsigned long long count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}
