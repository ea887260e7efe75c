/*
 * Turns byte offsets into lines and columns by reading the stream forward. ListLines carries the
 * count from call to call, so OpenListLines must come first and CloseListLines last.
 */
#include "pageimg/list_lines.h"

#include "io/stream_io.h"

bool OpenListLines(const char* path, ListLines* lines) {
  lines->stream = OpenForReading(path);
  lines->offset = 0;
  lines->line = 1;
  lines->line_start = 0;
  lines->after_cr = false;
  return lines->stream != NULL;
}

void CloseListLines(ListLines* lines) {
  if (lines->stream != NULL)
    fclose(lines->stream);
  lines->stream = NULL;
}

void PlaceOfOffset(ListLines* lines, long offset, unsigned long* line, unsigned long* column) {
  while (lines->offset < offset) {
    int c = getc(lines->stream);
    if (c == EOF)
      break;
    ++lines->offset;
    if (c == '\r' || (c == '\n' && !lines->after_cr)) {
      ++lines->line;
      lines->line_start = lines->offset;
    } else if (c == '\n') {
      // The LF of a CR LF: its CR already counted the line, so only the line's start moves.
      lines->line_start = lines->offset;
    }
    lines->after_cr = c == '\r';
  }
  *line = lines->line;
  *column = static_cast<unsigned long>(offset - lines->line_start) + 1;
}
