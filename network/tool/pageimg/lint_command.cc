// pageimg lint LIST [--json]: the reference list checked before a build, with
// diagnostics as compilers print them, "LIST:LINE:COLUMN: error: text".  A
// list without errors runs through tool with exit status 0, as long as its
// sources stay as they are.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "http/reference_list.h"
#include "http/tool_files.h"
#include "image/page_image.h"
#include "io/file_identity.h"
#include "io/same_place.h"
#include "io/stream_io.h"
#include "pageimg/c_names.h"
#include "pageimg/command.h"
#include "pageimg/json_output.h"
#include "pageimg/list_lines.h"
#include "pageimg/printable_text.h"
#include "pageimg/problems.h"

namespace {

struct LintOptions {
  std::string list;
  bool json = false;
};

enum Field { kPageName, kSource, kCompressFlag, kDecompressFlag, kCFile, kArrayName };

// Largest source whose length the LEN macro holds: the target's unsigned int
// has 16 bits.
const uint64_t kLargestLenMacro = 0xFFFF;

// One check of a list: what it is checked against, and its diagnostics.
struct Lint {
  const LintOptions* options;
  // The tool's own files as the run about to be checked would find them.
  ToolFileIdentities tool_files;
  JsonDocument document;  // with --json, whose diagnostics array is open
  unsigned long errors;
  unsigned long warnings;
};

// Prints one diagnostic at line and column (line 0: of the list as a whole).
void Diagnose(Lint* lint, ProblemSeverity severity, unsigned long line, unsigned long column,
              const std::string& text) {
  const char* kind = severity == kProblemError ? "error" : "warning";
  if (severity == kProblemError) {
    ++lint->errors;
  } else {
    ++lint->warnings;
  }
  const std::string& list = lint->options->list;
  if (lint->options->json) {
    PrintJsonItem(&lint->document,
                  ProblemJson(Problem{severity, list, kWholeImage, NULL, line, column, text}));
  } else if (line == 0) {
    printf("%s: %s: %s\n", PrintableText(list).c_str(), kind, PrintableText(text).c_str());
  } else {
    printf("%s:%lu:%lu: %s: %s\n", PrintableText(list).c_str(), line, column, kind,
           PrintableText(text).c_str());
  }
}

// A record as read, where its words stand, and what tool will find of its
// source.
struct ListedRecord {
  ReferenceRecord record;
  RecordResult result;
  char problem[kProblemTextSize];
  WordPlace places[kRecordFieldCount];
  unsigned long line[kRecordFieldCount];
  unsigned long column[kRecordFieldCount];
  int source_errno;  // 0 when tool can open the source
  uint64_t source_size;
};

void DiagnoseWord(Lint* lint, ProblemSeverity severity, const ListedRecord& listed, Field field,
                  const std::string& text) {
  Diagnose(lint, severity, listed.line[field], listed.column[field], text);
}

std::string Quoted(const char* word) {
  return "'" + std::string(word) + "'";
}

std::string AtLine(const ListedRecord& other) {
  return "the record at line " + std::to_string(other.line[kPageName]);
}

// Opens the source as tool does, for update, and notes what it finds.
void ProbeSource(ListedRecord* listed) {
  listed->source_errno = 0;
  listed->source_size = 0;
  FILE* source = OpenExistingForUpdate(listed->record.fname_real);
  if (source == NULL || !StreamLength(source, &listed->source_size))
    listed->source_errno = errno != 0 ? errno : EIO;
  if (source != NULL)
    fclose(source);
}

// Reads every record and where its words stand.  Returns false after printing
// to standard error that the list cannot be opened.
bool ReadRecords(const std::string& list, std::vector<ListedRecord>* records) {
  FILE* fp_ref = OpenForReading(list.c_str());
  ListLines lines;
  if (fp_ref == NULL || !OpenListLines(list.c_str(), &lines)) {
    ReportUnopenedInput("list", list);
    if (fp_ref != NULL)
      fclose(fp_ref);
    return false;
  }
  ListedRecord listed;
  while ((listed.result = ReadPlacedRecord(fp_ref, &listed.record, listed.problem,
                                           listed.places)) != kNoMoreRecords) {
    for (size_t i = 0; i < kRecordFieldCount; ++i) {
      listed.line[i] = listed.column[i] = 0;
      if (listed.places[i].start >= 0)
        PlaceOfOffset(&lines, listed.places[i].start, &listed.line[i], &listed.column[i]);
    }
    errno = 0;
    if (listed.result == kRecordRead)
      ProbeSource(&listed);
    records->push_back(listed);
  }
  CloseListLines(&lines);
  fclose(fp_ref);
  return true;
}

// The first bytes of the list: UTF-16 is an error that ends the check, a
// UTF-8 byte order mark a warning.  Returns false for UTF-16.
bool CheckEncoding(Lint* lint) {
  FILE* stream = OpenForReading(lint->options->list.c_str());
  unsigned char head[3] = {0, 0, 0};
  const size_t got = stream != NULL ? fread(head, 1, sizeof head, stream) : 0;
  if (stream != NULL)
    fclose(stream);
  const bool utf16_mark =
      got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
  // Without a mark, UTF-16 text shows as a NUL beside its first character.
  const bool utf16_text = got >= 2 && (head[0] == 0) != (head[1] == 0);
  if (utf16_mark || utf16_text) {
    Diagnose(lint, kProblemError, 1, 1,
             "the list is UTF-16, and tool reads bytes: save it as ASCII or UTF-8");
    return false;
  }
  if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    Diagnose(lint, kProblemWarning, 1, 1,
             "the list starts with a UTF-8 byte order mark, which tool reads as part of the "
             "first page name");
  }
  return true;
}

bool Writable(const char* path) {
#ifdef _WIN32
  return _access(path, 2) == 0;
#else
  return access(path, W_OK) == 0;
#endif
}

// The list itself, and the working directory tool writes its own files into.
void CheckRun(Lint* lint) {
  const char* list = lint->options->list.c_str();
  FILE* stream = OpenExistingForUpdate(list);
  if (stream == NULL) {
    Diagnose(lint, kProblemError, 0, 0,
             std::string("tool opens the list for update, and it cannot: ") + strerror(errno));
  } else {
    fclose(stream);
  }
  const char* own = ToolFileOf(list, lint->tool_files);
  if (own != NULL)
    Diagnose(lint, kProblemError, 0, 0, std::string("the list is tool's own file ") + own);
  if (!Writable("."))
    Diagnose(lint, kProblemError, 0, 0,
             "tool cannot write its own files into the working directory");
  for (size_t i = 0; i < kToolFileCount; ++i) {
    struct stat info;
    if (stat(kToolFiles[i], &info) == 0 && !Writable(kToolFiles[i]))
      Diagnose(lint, kProblemError, 0, 0,
               std::string("tool cannot write its own file ") + kToolFiles[i]);
  }
}

// An invalid record: each word too long for its field, or the list ending
// inside it.  tool fails it, so nothing else about it counts.
void CheckInvalid(Lint* lint, const ListedRecord& listed) {
  static const struct {
    const char* subject;
    size_t longest;
  } kFields[kRecordFieldCount] = {
      {"page name", kPageNameBufferSize - 1},    {"source file name", kRealNameBufferSize - 1},
      {"compress flag", kFlagBufferSize - 1},    {"decompress flag", kFlagBufferSize - 1},
      {"C file name", kCFileNameBufferSize - 1}, {"array name", kArrayNameBufferSize - 1}};
  for (size_t i = 0; i < kRecordFieldCount; ++i) {
    if (listed.places[i].too_long) {
      DiagnoseWord(lint, kProblemError, listed, static_cast<Field>(i),
                   std::string(kFields[i].subject) + " is longer than its field's " +
                       std::to_string(kFields[i].longest) + " characters");
    }
  }
  if (listed.places[kRecordFieldCount - 1].start < 0) {
    DiagnoseWord(lint, kProblemError, listed, kPageName,
                 "the last record is cut short: " + std::string(listed.problem));
  }
}

void CheckPageName(Lint* lint, const ListedRecord& listed, const std::vector<ListedRecord>& records,
                   size_t at) {
  const char* name = listed.record.fname_src;
  for (const char* c = name; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte == 0x7F) {
      char what[32];
      snprintf(what, sizeof what, byte == '"' || byte == '\\' ? "'%c'" : "control byte 0x%02X",
               byte);
      DiagnoseWord(lint, kProblemError, listed, kPageName,
                   "page name " + Quoted(name) + " holds " + what +
                       ", which breaks its C string in hp_file.h");
      break;
    }
  }
  for (size_t i = 0; i < at; ++i) {
    if (records[i].result == kRecordRead && strcmp(records[i].record.fname_src, name) == 0) {
      DiagnoseWord(lint, kProblemWarning, listed, kPageName,
                   "page name " + Quoted(name) + " is also that of " + AtLine(records[i]) +
                       ": the server finds only the first");
      break;
    }
  }
}

// The source as tool opens it, its size against the LEN macro and the
// image's 32-bit fields; content_end grows by what tool merges.
void CheckSource(Lint* lint, const ListedRecord& listed, uint32_t* content_end) {
  const char* source = listed.record.fname_real;
  if (listed.source_errno != 0) {
    std::string why;
    switch (listed.source_errno) {
      case ENOENT:
        why = "does not exist";
        break;
      case EINVAL:
      case EISDIR:
        why = "is not a regular file";
        break;
      case EACCES:
      case EPERM:
      case EROFS:
        why = "cannot be opened for update, as tool opens its sources (read-only?)";
        break;
      default:
        why = std::string("cannot be opened: ") + strerror(listed.source_errno);
    }
    DiagnoseWord(lint, kProblemError, listed, kSource, "source " + Quoted(source) + " " + why);
    return;
  }
  const char* own = ToolFileOf(source, lint->tool_files);
  if (own != NULL) {
    DiagnoseWord(lint, kProblemError, listed, kSource,
                 "source " + Quoted(source) + " is tool's own file " + own);
    return;
  }
  if (!ContentFits(*content_end, listed.source_size)) {
    DiagnoseWord(lint, kProblemError, listed, kSource,
                 "source " + Quoted(source) + " (" + std::to_string(listed.source_size) +
                     " bytes) does not fit the image's 32-bit fields behind the files before it");
    return;
  }
  *content_end += static_cast<uint32_t>(listed.source_size) + 1;
  if (listed.source_size > kLargestLenMacro) {
    DiagnoseWord(lint, kProblemWarning, listed, kSource,
                 "source " + Quoted(source) + " holds " + std::to_string(listed.source_size) +
                     " bytes: its LEN macro wraps at 16 bits, and no 16-bit segment holds it");
  }
}

// A plain decimal number that 16 bits hold, as the image's flag fields do.
bool IsPlainFlag(const char* word) {
  const char* digits = word[0] == '-' ? word + 1 : word;
  if (*digits == '\0' || strlen(digits) > 5 || strspn(digits, "0123456789") != strlen(digits))
    return false;
  const long value = strtol(word, NULL, 10);
  return value >= INT16_MIN && value <= INT16_MAX;
}

void CheckFlags(Lint* lint, const ListedRecord& listed) {
  const struct {
    Field field;
    const char* word;
    const char* subject;
  } flags[] = {{kCompressFlag, listed.record.compress_flag, "compress flag"},
               {kDecompressFlag, listed.record.decompress_flag, "decompress flag"}};
  for (const auto& flag : flags) {
    if (!IsPlainFlag(flag.word)) {
      DiagnoseWord(lint, kProblemWarning, listed, flag.field,
                   std::string(flag.subject) + " " + Quoted(flag.word) +
                       " is not a plain decimal number from -32768 to 32767: tool reads it as " +
                       std::to_string(FlagValue(flag.word)));
    }
  }
}

// Returns why tool cannot create the C file at path, or an empty text.
std::string WhyNotCreatable(const char* path) {
  struct stat info;
  if (stat(path, &info) == 0) {
    if ((info.st_mode & S_IFMT) == S_IFDIR)
      return "is a directory";
    return Writable(path) ? "" : "exists and cannot be written";
  }
  std::string dir = path;
  const size_t cut = dir.find_last_of("/\\");
  dir = cut == std::string::npos ? "." : cut == 0 ? dir.substr(0, 1) : dir.substr(0, cut);
  if (stat(dir.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != S_IFDIR)
    return "cannot be created: its directory does not exist";
  return Writable(dir.c_str()) ? "" : "cannot be created: its directory cannot be written";
}

void CheckCFile(Lint* lint, const ListedRecord& listed, const std::vector<ListedRecord>& records,
                size_t at) {
  const char* c_file = listed.record.fname_dst;
  const std::string subject = "C file " + Quoted(c_file);
  const char* own = ToolFileOf(c_file, lint->tool_files);
  if (own != NULL) {
    DiagnoseWord(lint, kProblemError, listed, kCFile, subject + " is tool's own file " + own);
    return;
  }
  if (SamePlace(c_file, lint->options->list.c_str())) {
    DiagnoseWord(lint, kProblemError, listed, kCFile, subject + " is the list itself");
    return;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const ListedRecord& other = records[i];
    if (other.result == kRecordRead && SamePlace(c_file, other.record.fname_real)) {
      DiagnoseWord(lint, kProblemError, listed, kCFile,
                   subject + " is the source of " + AtLine(other) + ", an input of the run");
      return;
    }
  }
  for (size_t i = 0; i < at; ++i) {
    const ListedRecord& other = records[i];
    if (other.result == kRecordRead && (strcmp(other.record.fname_dst, c_file) == 0 ||
                                        SamePlace(other.record.fname_dst, c_file))) {
      DiagnoseWord(lint, kProblemError, listed, kCFile,
                   subject + " is also that of " + AtLine(other) + ": the later one overwrites it");
      return;
    }
  }
  const std::string why = WhyNotCreatable(c_file);
  if (!why.empty())
    DiagnoseWord(lint, kProblemError, listed, kCFile, subject + " " + why);
}

std::string UpperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

void CheckArrayName(Lint* lint, const ListedRecord& listed,
                    const std::vector<ListedRecord>& records, size_t at) {
  const std::string array = listed.record.array_name;
  const std::string subject = "array name " + Quoted(array.c_str());
  if (!IsCIdentifier(array)) {
    DiagnoseWord(lint, kProblemError, listed, kArrayName, subject + " is not a C identifier");
    return;
  }
  if (IsCKeyword(array)) {
    DiagnoseWord(lint, kProblemError, listed, kArrayName, subject + " is a C keyword");
    return;
  }
  if (array == kFileIndexTableName) {
    DiagnoseWord(lint, kProblemError, listed, kArrayName, subject + " is the file index table's");
    return;
  }
  for (size_t i = 0; i < at; ++i) {
    const ListedRecord& other = records[i];
    if (other.result != kRecordRead)
      continue;
    if (array == other.record.array_name) {
      DiagnoseWord(lint, kProblemError, listed, kArrayName,
                   subject + " is also that of " + AtLine(other) + ": defined twice");
      return;
    }
    if (UpperCase(array) == UpperCase(other.record.array_name)) {
      DiagnoseWord(lint, kProblemError, listed, kArrayName,
                   subject + " gives the same length macro " + UpperCase(array) + "_LEN as " +
                       AtLine(other));
      return;
    }
  }
}

int RunLint(const LintOptions& options) {
  Lint lint;
  lint.options = &options;
  lint.errors = 0;
  lint.warnings = 0;
  IdentifyToolFiles(&lint.tool_files);
  std::vector<ListedRecord> records;
  if (!ReadRecords(options.list, &records))
    return kExitUsage;
  if (options.json) {
    StartJsonDocument(&lint.document);
    PrintJsonMember(&lint.document, "list", options.list);
    StartJsonArray(&lint.document, "diagnostics");
  }
  if (CheckEncoding(&lint)) {
    CheckRun(&lint);
    uint32_t content_end = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      const ListedRecord& listed = records[i];
      if (listed.result != kRecordRead) {
        CheckInvalid(&lint, listed);
        continue;
      }
      CheckPageName(&lint, listed, records, i);
      CheckSource(&lint, listed, &content_end);
      CheckFlags(&lint, listed);
      CheckCFile(&lint, listed, records, i);
      CheckArrayName(&lint, listed, records, i);
    }
  }
  if (options.json) {
    EndJsonArray(&lint.document);
    PrintJsonMember(&lint.document, "records", records.size());
    PrintJsonMember(&lint.document, "errors", lint.errors);
    PrintJsonMember(&lint.document, "warnings", lint.warnings);
    EndJsonDocument(&lint.document);
  } else {
    printf("%s: %zu records, %lu errors, %lu warnings\n", PrintableText(options.list).c_str(),
           records.size(), lint.errors, lint.warnings);
  }
  return lint.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpLintCommand(CLI::App* subcommand, CommandOptions* given) {
  LintOptions& options = given->emplace<LintOptions>();
  subcommand->add_option("LIST", options.list, "The reference list")->required();
  subcommand->add_flag(
      "--json", options.json,
      std::string("Print one JSON document: {\"list\", \"diagnostics\": [problem...], "
                  "\"records\", \"errors\", \"warnings\"}; ") +
          kProblemJsonHelp);
  subcommand->footer(
      "Diagnostics read \"LIST:LINE:COLUMN: error: text\" (columns in bytes, from 1);\n"
      "those of the list as a whole \"LIST: error: text\".  Errors are what makes tool fail a\n"
      "record or the run, or the firmware fail to compile: a word longer than its field,\n"
      "a last record cut short, a source missing, not a regular file or not openable for\n"
      "update, a source of tool's own files or past the image's 32-bit fields, two records\n"
      "with one C file or one array name (or length macro), an array name that is no C\n"
      "identifier or a keyword, a page name holding '\"', '\\' or a control byte, a C file\n"
      "that is an input of the run or tool's own file or cannot be created, and a UTF-16\n"
      "list.  Warnings: a byte order mark, a flag that is not a plain 16-bit decimal\n"
      "number, two records with one page name, a source over 65,535 bytes.  A name that\n"
      "is not UTF-8 is written in JSON with every byte from 0x80 up as \\u00XX.  Exit\n"
      "status: 0 no errors (warnings allowed), 1 errors, 2 usage error or LIST cannot be\n"
      "opened.");
}

int RunLintCommand(const CommandOptions& options) {
  return RunLint(std::any_cast<const LintOptions&>(options));
}
