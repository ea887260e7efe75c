// Lines and columns of a reference list, for messages that point at a word:
// the reader gives byte offsets, and lines end as the reader's words do at a
// CR LF, a LF or a lone CR.  The list is read along once, in a stream of its
// own, so the offsets asked for must not go back.
#ifndef NETWORK_TOOL_PAGEIMG_LIST_LINES_H_
#define NETWORK_TOOL_PAGEIMG_LIST_LINES_H_

#include <stdio.h>

struct ListLines {
  FILE* stream;
  long offset;         // of the next byte read
  unsigned long line;  // of that byte, from 1
  long line_start;     // offset of its line's first byte
  bool after_cr;       // the byte before it was a CR, whose LF ends no second line
};

// Opens the list at path for counting.  Returns false, with errno set, when
// it cannot be opened.
bool OpenListLines(const char* path, ListLines* lines);

void CloseListLines(ListLines* lines);

// Sets *line and *column (both from 1, the column in bytes) of the byte at
// offset, which is not before one asked for earlier.
void PlaceOfOffset(ListLines* lines, long offset, unsigned long* line, unsigned long* column);

#endif  // NETWORK_TOOL_PAGEIMG_LIST_LINES_H_
