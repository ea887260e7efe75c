#include "http/header_writer.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "http/generated_c.h"
#include "io/stream_io.h"

namespace {

// Widths of the table's first two columns, so that they line up for the usual
// 8.3 page names and array names.
const size_t kPageNameWidth = 12;
const size_t kArrayNameWidth = 23;

// Room for the longest text one template makes: the banner.
const size_t kTemplateBufferSize = 1024;

// Writes the text that format and its arguments make, every LF as CR LF on
// every host: the line ends are part of the header's exact bytes, which a run
// on Linux and one on Windows give alike.
// Returns false when a write failed.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool WriteLines(FILE* out, const char* format, ...) {
  char text[kTemplateBufferSize];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
    errno = ENAMETOOLONG;
    return false;
  }
  const char* line = text;
  const char* line_end;
  while ((line_end = strchr(line, '\n')) != NULL) {
    if (!WriteAll(out, line, static_cast<size_t>(line_end - line)) || !WriteAll(out, "\r\n", 2))
      return false;
    line = line_end + 1;
  }
  return WriteAll(out, line, strlen(line));
}

bool WriteBanner(FILE* out, const char* header_name) {
  return WriteLines(out,
                    "%s"
                    "/* Module Name: %s%*s%50s*/\n"
                    "/* Description: This is the header file for all html files."
                    "                   */\n"
                    "/* History:     QZT:Created                    2/27/03    Version 0.1 */\n"
                    "%s"
                    "\n\n"
                    "/* include file */\n",
                    kStarLine, header_name, PaddingFor(header_name, kBannerNameWidth), "", "",
                    kStarLine);
}

bool WriteInclude(FILE* out, const ReferenceRecord* record) {
  return WriteLines(out, "#include \"%s\"\n", record->fname_dst);
}

// One row of the file index: the page name, the array and its length macro,
// named as the C file names it.
bool WriteTableRow(FILE* out, const ReferenceRecord* record) {
  char macro[kArrayNameBufferSize];
  memcpy(macro, record->array_name, sizeof macro);
  UpperCaseAscii(macro);
  return WriteLines(out, "    { \"%s\", %*s%s, %*s%s_LEN },\n", record->fname_src,
                    PaddingFor(record->fname_src, kPageNameWidth), "", record->array_name,
                    PaddingFor(record->array_name, kArrayNameWidth), "", macro);
}

// Writes one line for each record of plan that has a C file.  Returns true,
// or false after printing.
bool WritePass(FILE* out, const char* header_name, const RunPlan& plan,
               bool (*write_line)(FILE*, const ReferenceRecord*)) {
  ReferenceRecord record;
  for (size_t i = 0; i < plan.record_count; ++i) {
    if (!GivesHeaderRow(plan.records[i]))
      continue;
    CopyPlannedRecord(plan, i, &record);
    if (!write_line(out, &record)) {
      ReportHeaderFailure(kFileWritten, header_name);
      return false;
    }
  }
  return true;
}

// Writes the whole header.  Returns true, or false after printing.
bool WriteHeader(FILE* out, const char* header_name, const RunPlan& plan) {
  bool written = WriteBanner(out, header_name);
  if (written) {
    if (!WritePass(out, header_name, plan, WriteInclude))
      return false;
    written = WriteLines(out,
                         "\n\n/* HTML static file */\n"
                         "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =\n"
                         "{\n");
  }
  if (written) {
    if (!WritePass(out, header_name, plan, WriteTableRow))
      return false;
    written = WriteLines(out, "    { \"\", NULL, 0 }\n};\n\n\n/* End of %s */\n", header_name);
  }
  if (!written)
    ReportHeaderFailure(kFileWritten, header_name);
  return written;
}

}  // namespace

int FileHeaderCreate(const char* header_name, const RunPlan& plan, Replacement* header) {
  FILE* out = OpenReplacement(header_name, header);
  if (out == NULL) {
    ReportHeaderFailure(kFileCreated, header_name);
    return 0;
  }
  const bool written = WriteHeader(out, header_name, plan);
  if (!FinishReplacement(out, header, written, true)) {
    if (written)
      ReportHeaderFailure(kFileWritten, header_name);
    return 0;
  }
  return 1;
}

void ReportHeaderFailure(FileStep step, const char* header_name) {
  const int reason = errno;
  printf("<ERROR> can NOT open a new file: %s!!!\n", header_name);
  errno = reason;
  PrintFileError(step, header_name);
}
