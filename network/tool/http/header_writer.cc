#include "header_writer.h"

#include <stdio.h>
#include <string.h>

#include "c_array_file.h"
#include "stream_io.h"

namespace {

// Widths names are padded to, so that the banner and the table's columns line
// up for the usual 8.3 page names and array names.
const size_t kModuleNameWidth = 12;
const size_t kPageNameWidth = 12;
const size_t kArrayNameWidth = 23;
// Blanks between the padded module name and the banner's right edge.
const size_t kModuleNameGap = 50;

const char kStarLine[] =
    "/******************************************************************************/\n";

// Writes text with every LF as CR LF, the line end the firmware's compiler has
// always been given, whatever the host.
bool WriteText(FILE* out, const char* text) {
  const char* line_end;
  while ((line_end = strchr(text, '\n')) != NULL) {
    if (!WriteAll(out, text, static_cast<size_t>(line_end - text)) || !WriteAll(out, "\r\n", 2)) {
      return false;
    }
    text = line_end + 1;
  }
  return WriteAll(out, text, strlen(text));
}

bool WriteBlanks(FILE* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (putc(' ', out) == EOF)
      return false;
  }
  return true;
}

// Blanks that make text width characters wide; none when it is that wide already.
size_t PaddingFor(const char* text, size_t width) {
  size_t length = strlen(text);
  return length < width ? width - length : 0;
}

bool WriteBanner(FILE* out, const char* fname_include) {
  return WriteText(out, kStarLine) && WriteText(out, "/* Module Name: ") &&
         WriteText(out, fname_include) &&
         WriteBlanks(out, PaddingFor(fname_include, kModuleNameWidth) + kModuleNameGap) &&
         WriteText(out, "*/\n") &&
         WriteText(out,
                   "/* Description: This is the header file for all html files."
                   "                   */\n") &&
         WriteText(out,
                   "/* History:     QZT:Created                    2/27/03    Version 0.1 */\n") &&
         WriteText(out, kStarLine) && WriteText(out, "\n\n");
}

bool WriteInclude(FILE* out, ReferenceRecord* record) {
  return WriteText(out, "#include \"") && WriteText(out, record->fname_dst) &&
         WriteText(out, "\"\n");
}

// One row of the file index: the page name, the array and its length macro.
// The array name is upper-cased in place for the macro, as the C file has it.
bool WriteTableRow(FILE* out, ReferenceRecord* record) {
  if (!WriteText(out, "    { \"") || !WriteText(out, record->fname_src) ||
      !WriteText(out, "\", ") || !WriteBlanks(out, PaddingFor(record->fname_src, kPageNameWidth)) ||
      !WriteText(out, record->array_name) || !WriteText(out, ", ") ||
      !WriteBlanks(out, PaddingFor(record->array_name, kArrayNameWidth))) {
    return false;
  }
  UpperCaseAscii(record->array_name);
  return WriteText(out, record->array_name) && WriteText(out, "_LEN },\n");
}

bool ReportWriteFailure(const char* fname_include) {
  printf("<ERROR> can NOT write %s: %s!!!\n", fname_include, LastErrorText());
  return false;
}

// Rewinds the list and writes one line for each valid record; invalid ones
// were reported by the first pass.  Returns true, or false after printing.
bool WritePass(FILE* out, const char* fname_include, FILE* fp_ref, ReferenceRecord* record,
               bool (*write_line)(FILE*, ReferenceRecord*)) {
  if (!RewindReferenceList(fp_ref))
    return false;
  char problem[kProblemTextSize];
  RecordResult result;
  while ((result = ReadRecord(fp_ref, record, problem)) != kNoMoreRecords) {
    if (result == kRecordRead && !write_line(out, record)) {
      return ReportWriteFailure(fname_include);
    }
  }
  return true;
}

// Writes the whole header.  Returns true, or false after printing.
bool WriteHeader(FILE* out, const char* fname_include, FILE* fp_ref, ReferenceRecord* record) {
  if (!WriteBanner(out, fname_include) || !WriteText(out, "/* include file */\n")) {
    return ReportWriteFailure(fname_include);
  }
  if (!WritePass(out, fname_include, fp_ref, record, WriteInclude))
    return false;
  if (!WriteText(out,
                 "\n\n/* HTML static file */\n"
                 "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =\n"
                 "{\n")) {
    return ReportWriteFailure(fname_include);
  }
  if (!WritePass(out, fname_include, fp_ref, record, WriteTableRow))
    return false;
  if (!WriteText(out, "    { \"\", NULL, 0 }\n};\n\n\n/* End of ") ||
      !WriteText(out, fname_include) || !WriteText(out, " */\n")) {
    return ReportWriteFailure(fname_include);
  }
  return true;
}

}  // namespace

int FileHeaderCreate(const char* fname_include, FILE* fp_ref, ReferenceRecord* record) {
  char temp_path[kPathBufferSize];
  FILE* out = CreateReplacement(fname_include, temp_path);
  if (out == NULL) {
    printf("<ERROR> can NOT open a new file: %s!!!\n", fname_include);
    return 0;
  }
  if (!WriteHeader(out, fname_include, fp_ref, record)) {
    fclose(out);
    remove(temp_path);
    return 0;
  }
  if (!CloseChecked(out)) {
    ReportWriteFailure(fname_include);
    remove(temp_path);
    return 0;
  }
  if (!CommitReplacement(temp_path, fname_include)) {
    printf("<ERROR> can NOT replace %s: %s!!!\n", fname_include, LastErrorText());
    return 0;
  }
  return 1;
}
