// pageimg lint LIST [--json]: the reference list checked before a build, with
// diagnostics as compilers print them, "LIST:LINE:COLUMN: error: text".  The
// list is read into tool's own run plan, so that every error is tool's own
// verdict, in tool's words: a list without errors runs through tool with
// exit status 0, as long as its sources stay as they are, and a list tool
// accepts is never an error here.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "http/reference_list.h"
#include "http/run_plan.h"
#include "http/tool_files.h"
#include "image/page_image.h"
#include "io/depfile_word.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/list_plan.h"

namespace {

struct LintOptions {
  std::string list;
  bool json = false;
};

// One check of a list: the plan tool would make of it, and its diagnostics.
struct Lint {
  const LintOptions* options;
  RunPlan plan;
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

void DiagnoseWord(Lint* lint, ProblemSeverity severity, size_t index, RecordField field,
                  const std::string& text) {
  const PlannedRecord& record = lint->plan.records[index];
  Diagnose(lint, severity, record.line[field], record.column[field], text);
}

const char* Word(const Lint& lint, size_t index, RecordField field) {
  return PlannedWord(lint.plan, index, field);
}

std::string Quoted(const char* word) {
  return "'" + std::string(word) + "'";
}

std::string AtLine(const Lint& lint, size_t index) {
  return "the record at line " + std::to_string(lint.plan.records[index].line[kPageNameField]);
}

// The bytes of the first line of the list, as far as the checks of its
// encoding look.
const size_t kEncodingSample = 64;

// A byte order mark, or NULs at every other byte of the list's start, is
// UTF-16 text: tool reads its bytes as they are, which rebuilds an image
// byte for byte but names pages and files with NULs in them.  A warning, as
// tool itself accepts the list.
void CheckEncoding(Lint* lint) {
  FILE* stream = OpenForReading(lint->options->list.c_str());
  unsigned char head[kEncodingSample];
  const size_t got = stream != NULL ? fread(head, 1, sizeof head, stream) : 0;
  if (stream != NULL)
    fclose(stream);
  const bool utf16_mark =
      got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
  // UTF-16 text of ASCII characters: a NUL at every even or every odd byte,
  // over enough bytes that one NUL in a name is not taken for it.
  const size_t kLeastPairs = 4;
  size_t even_nuls = 0;
  size_t odd_nuls = 0;
  for (size_t i = 0; i + 1 < got; i += 2) {
    even_nuls += head[i] == 0 && head[i + 1] != 0 ? 1 : 0;
    odd_nuls += head[i + 1] == 0 && head[i] != 0 ? 1 : 0;
  }
  const size_t pairs = got / 2;
  const bool utf16_text = pairs >= kLeastPairs && (even_nuls == pairs || odd_nuls == pairs);
  if (utf16_mark || utf16_text) {
    Diagnose(lint, kProblemWarning, 1, 1,
             "the list looks like UTF-16, and tool reads its bytes as they are: save it as "
             "ASCII or UTF-8 unless its names are meant to hold NULs");
  }
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    Diagnose(lint, kProblemWarning, 1, 1,
             "the list starts with a UTF-8 byte order mark, which tool reads as part of the "
             "first page name");
  }
}

bool Writable(const char* path) {
#ifdef _WIN32
  return _access(path, 2) == 0;
#else
  return access(path, W_OK) == 0;
#endif
}

// The run as a whole: the list one of tool's own files, one of tool's own
// files an input, and the working directory tool writes its own files into.
void CheckRun(Lint* lint) {
  const char* list = lint->options->list.c_str();
  if (ToolFileOf(list, lint->plan.tool_files) != NULL) {
    Diagnose(lint, kProblemError, 0, 0,
             std::string("reference ") + list + " is one of the tool's own files");
  }
  char refusal[kRefusalTextSize];
  if (OwnFileIsInput(lint->plan, list, refusal))
    Diagnose(lint, kProblemError, 0, 0, refusal);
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

// The source as tool opens it, for reading, its size against a far array
// and the image's 32-bit fields; content_end grows by what tool merges.
void CheckSource(Lint* lint, size_t index, uint32_t* content_end) {
  const char* source = Word(*lint, index, kSourceField);
  uint64_t size = 0;
  errno = 0;
  FILE* stream = OpenBlockInput(source, &size);
  if (stream == NULL) {
    std::string why;
    switch (errno) {
      case ENOENT:
        why = "does not exist";
        break;
      case EINVAL:
      case EISDIR:
        why = "is not a regular file";
        break;
      default:
        why = std::string("cannot be opened: ") + strerror(errno != 0 ? errno : EIO);
    }
    DiagnoseWord(lint, kProblemError, index, kSourceField, "source " + Quoted(source) + " " + why);
    return;
  }
  fclose(stream);
  if (!ContentFits(*content_end, size)) {
    DiagnoseWord(lint, kProblemError, index, kSourceField,
                 "source " + Quoted(source) + " (" + std::to_string(size) +
                     " bytes) does not fit the image's 32-bit fields behind the files before it");
    return;
  }
  *content_end += static_cast<uint32_t>(size) + 1;
  char refusal[kRefusalTextSize];
  const PlannedRecord& record = lint->plan.records[index];
  if (GivesHeaderRow(record) && record.verdict == kVerdictSound &&
      FarArrayRefusal(Word(*lint, index, kPageNameField), source, size, refusal))
    DiagnoseWord(lint, kProblemError, index, kSourceField, refusal);
}

// A plain decimal number that 16 bits hold, as the image's flag fields do.
bool IsPlainFlag(const char* word) {
  const char* digits = word[0] == '-' ? word + 1 : word;
  if (*digits == '\0' || strlen(digits) > 5 || strspn(digits, "0123456789") != strlen(digits))
    return false;
  const long value = strtol(word, NULL, 10);
  return value >= INT16_MIN && value <= INT16_MAX;
}

void CheckFlags(Lint* lint, size_t index) {
  const struct {
    RecordField field;
    const char* subject;
  } flags[] = {{kCompressFlagField, "compress flag"}, {kDecompressFlagField, "decompress flag"}};
  for (const auto& flag : flags) {
    const char* word = Word(*lint, index, flag.field);
    if (!IsPlainFlag(word)) {
      DiagnoseWord(lint, kProblemWarning, index, flag.field,
                   std::string(flag.subject) + " " + Quoted(word) +
                       " is not a plain decimal number from -32768 to 32767: tool reads it as " +
                       std::to_string(FlagValue(word)));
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

void CheckCFile(Lint* lint, size_t index) {
  const char* c_file = Word(*lint, index, kCFileField);
  const std::string why = WhyNotCreatable(PlannedCFilePath(lint->plan, index));
  if (!why.empty())
    DiagnoseWord(lint, kProblemError, index, kCFileField, "C file " + Quoted(c_file) + " " + why);
}

// Every word too long for its field behind the first, which the record's
// refusal names: tool stops at the first, and the list's author wants all.
void DiagnoseOtherLongWords(Lint* lint, size_t index) {
  const PlannedRecord& record = lint->plan.records[index];
  for (size_t field = record.field + 1; field < kRecordFieldCount; ++field) {
    if ((record.too_long & (1u << field)) == 0)
      continue;
    DiagnoseWord(lint, kProblemError, index, static_cast<RecordField>(field),
                 "reference record " + std::to_string(index + 1) + " (" +
                     Word(*lint, index, kPageNameField) + ") skipped: its " +
                     RecordFieldSubject(field) + " is longer than " +
                     std::to_string(RecordFieldLongest(field)) + " characters");
  }
}

// For every record the one before it with the same page name, of those that
// add an image entry, or SIZE_MAX: the server finds only the first.  Found
// by sorting, never pairwise.
std::vector<size_t> EarlierPageNames(const Lint& lint) {
  std::vector<size_t> order;
  for (size_t i = 0; i < lint.plan.record_count; ++i) {
    if (GivesImageEntry(lint.plan.records[i]))
      order.push_back(i);
  }
  auto page = [&lint](size_t index) { return Word(lint, index, kPageNameField); };
  std::stable_sort(order.begin(), order.end(),
                   [&page](size_t a, size_t b) { return strcmp(page(a), page(b)) < 0; });
  std::vector<size_t> earlier(lint.plan.record_count, SIZE_MAX);
  size_t first = 0;
  for (size_t i = 1; i < order.size(); ++i) {
    if (strcmp(page(order[first]), page(order[i])) != 0) {
      first = i;
    } else {
      earlier[order[i]] = order[first];
    }
  }
  return earlier;
}

// A word that pageimg deps, and with it page_tools_add_pages, cannot write
// into a dependency file: a build over the list would stop at it.
void CheckDepfileWord(Lint* lint, size_t index, RecordField field, const char* what) {
  const std::string refusal = DepfileRefusal(Word(*lint, index, field));
  if (!refusal.empty())
    DiagnoseWord(lint, kProblemWarning, index, field,
                 std::string(what) + " " + Quoted(Word(*lint, index, field)) + ": " + refusal +
                     ", so pageimg deps and page_tools_add_pages refuse it");
}

int RunLint(const LintOptions& options) {
  Lint lint;
  lint.options = &options;
  lint.errors = 0;
  lint.warnings = 0;
  StartRunPlan(&lint.plan);
  if (!PlanList(options.list, &lint.plan)) {
    FreeRunPlan(&lint.plan);
    return kExitUsage;
  }
  if (options.json) {
    StartJsonDocument(&lint.document);
    PrintJsonMember(&lint.document, "list", options.list);
    StartJsonArray(&lint.document, "diagnostics");
  }
  CheckEncoding(&lint);
  CheckRun(&lint);
  const std::vector<size_t> earlier_page_names = EarlierPageNames(lint);
  uint32_t content_end = 0;
  for (size_t i = 0; i < lint.plan.record_count; ++i) {
    const PlannedRecord& record = lint.plan.records[i];
    char refusal[kRefusalTextSize];
    if (RecordRefusal(lint.plan, i, refusal))
      DiagnoseWord(&lint, kProblemError, i, static_cast<RecordField>(record.field), refusal);
    if (record.kind == kSkippedRecord) {
      DiagnoseOtherLongWords(&lint, i);
      continue;
    }
    if (earlier_page_names[i] != SIZE_MAX) {
      DiagnoseWord(&lint, kProblemWarning, i, kPageNameField,
                   "page name " + Quoted(Word(lint, i, kPageNameField)) + " is also that of " +
                       AtLine(lint, earlier_page_names[i]) + ": the server finds only the first");
    }
    if (GivesImageEntry(record)) {
      CheckSource(&lint, i, &content_end);
      if (IsTemporaryName(Word(lint, i, kSourceField), NULL))
        DiagnoseWord(&lint, kProblemWarning, i, kSourceField,
                     "source " + Quoted(Word(lint, i, kSourceField)) +
                         " is named like a temporary tool writes: tool reads it, but it is easily "
                         "taken for a killed run's leftover");
      CheckDepfileWord(&lint, i, kSourceField, "source");
    }
    CheckFlags(&lint, i);
    if (GivesHeaderRow(record) && record.verdict == kVerdictSound) {
      CheckCFile(&lint, i);
      CheckDepfileWord(&lint, i, kCFileField, "C file");
    }
  }
  if (options.json) {
    EndJsonArray(&lint.document);
    PrintJsonMember(&lint.document, "records", lint.plan.record_count);
    PrintJsonMember(&lint.document, "errors", lint.errors);
    PrintJsonMember(&lint.document, "warnings", lint.warnings);
    EndJsonDocument(&lint.document);
  } else {
    printf("%s: %s, %s, %s\n", PrintableText(options.list).c_str(),
           Counted(lint.plan.record_count, "record", "records").c_str(),
           Counted(lint.errors, "error", "errors").c_str(),
           Counted(lint.warnings, "warning", "warnings").c_str());
  }
  FreeRunPlan(&lint.plan);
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
      "record or the run, in tool's own words: every verdict of tool's run plan (a record\n"
      "skipped, a source of tool's own files, a C file that would overwrite an input or\n"
      "tool's own file, a name the compilers or hp_file.h would not take, a repeat of an\n"
      "earlier record's C file, array or length macro), one of tool's own files that is\n"
      "an input, a source missing or not a regular file, a page over 65,535 bytes with a\n"
      "C file, a source past the image's 32-bit fields, and a C file that cannot be\n"
      "created.  Warnings: UTF-16 text, a byte order mark, a flag that is not a plain\n"
      "16-bit decimal number, two records with one page name, a source named like a\n"
      "temporary.  A name that is not UTF-8 is written in JSON with every byte from 0x80\n"
      "up as \\u00XX.  Exit status: 0 no errors (warnings allowed), 1 errors, 2 usage\n"
      "error or LIST cannot be opened.");
}

int RunLintCommand(const CommandOptions& options) {
  return RunLint(std::any_cast<const LintOptions&>(options));
}
