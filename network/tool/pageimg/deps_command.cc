// pageimg deps LIST [-o FILE] [--target NAME] [--base DIR]: the dependency
// file of a tool run over LIST, in the Make format GCC writes, which Make,
// CMake's DEPFILE and Ninja read.
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "http/reference_list.h"
#include "http/run_plan.h"
#include "http/tool_files.h"
#include "io/depfile_word.h"
#include "io/same_place.h"
#include "pageimg/command/command.h"
#include "pageimg/command/output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/list_plan.h"

namespace {

// deps' own exit status: the dependency file was written, but tool fails
// records of the list, so that a build can go on to tool's own message while
// a name deps refused stops it (kExitProblems).
const int kExitRecordsFailed = 3;

struct DepsOptions {
  std::string list;
  std::string output;
  std::string target = fname_merge;
  std::string base;
};

// What a tool run over the list reads and writes, as the dependency file
// names them (seen from --base).
struct Dependencies {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  std::vector<std::string> read_paths;  // the inputs as tool, run here, names them
  unsigned long failed;                 // records tool fails
  unsigned long refused;                // names no dependency file can carry
};

// path as seen from base (--base): relative to it, with '/' between
// components; path itself when base is empty.
std::string FromBase(const std::string& base_dir, const std::string& path) {
  if (base_dir.empty())
    return path;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path here = fs::current_path(error);
  const fs::path absolute = (here / fs::path(path)).lexically_normal();
  const fs::path base = (here / fs::path(base_dir)).lexically_normal();
  const fs::path relative = absolute.lexically_relative(base);
  // On another drive there is no relative path: the whole one serves.
  return (relative.empty() ? absolute : relative).generic_string();
}

// Prints an error about the list to messages: at line and column, or about
// the whole list when line is 0.
void ReportError(const DepsOptions& options, FILE* messages, unsigned long line,
                 unsigned long column, const std::string& text) {
  const std::string list = PrintableText(options.list);
  if (line == 0)
    fprintf(messages, "%s: error: %s\n", list.c_str(), PrintableText(text).c_str());
  else
    fprintf(messages, "%s:%lu:%lu: error: %s\n", list.c_str(), line, column,
            PrintableText(text).c_str());
}

// Adds path, seen from --base, to names, or reports, as an error about what
// at line and column (0 for none), that no dependency file can carry it.
void AddName(const DepsOptions& options, FILE* messages, const std::string& what,
             unsigned long line, unsigned long column, const std::string& path,
             std::vector<std::string>* names, Dependencies* files) {
  const std::string word = FromBase(options.base, path);
  const std::string refusal = DepfileRefusal(word);
  if (!refusal.empty()) {
    ++files->refused;
    ReportError(options, messages, line, column, what + " '" + word + "': " + refusal);
    return;
  }
  names->push_back(word);
}

// Takes from the plan of the run what it reads and writes, reporting to
// messages every record tool fails and every name no dependency file can
// carry.  A record's source is read when it gives an image entry, a page of
// the image only's too; a C file is written only for a sound record.
void TakeDependencies(const DepsOptions& options, const RunPlan& plan, FILE* messages,
                      Dependencies* files) {
  files->failed = 0;
  files->refused = 0;
  AddName(options, messages, "--target", 0, 0, options.target, &files->outputs, files);
  for (const char* own : {fname_merge, fname_include})
    AddName(options, messages, "the output", 0, 0, own, &files->outputs, files);
  AddName(options, messages, "the list", 0, 0, options.list, &files->inputs, files);
  files->read_paths = {options.list};
  for (size_t i = 0; i < plan.record_count; ++i) {
    const PlannedRecord& record = plan.records[i];
    char refusal[kRefusalTextSize];
    if (RecordRefusal(plan, i, refusal)) {
      ReportError(options, messages, record.line[record.field], record.column[record.field],
                  std::string("tool fails the record: ") + refusal);
      ++files->failed;
    }
    const std::string named_by =
        "record " + std::to_string(i + 1) + " (" + PlannedWord(plan, i, kPageNameField) + "): ";
    if (GivesImageEntry(record)) {
      const char* source = PlannedWord(plan, i, kSourceField);
      AddName(options, messages, named_by + "source", record.line[kSourceField],
              record.column[kSourceField], source, &files->inputs, files);
      files->read_paths.push_back(source);
    }
    if (record.kind == kCompiledRecord && record.verdict == kVerdictSound) {
      AddName(options, messages, named_by + "C file", record.line[kCFileField],
              record.column[kCFileField], PlannedWord(plan, i, kCFileField), &files->outputs,
              files);
    }
  }
}

// The names as words, each once, in their first order.
std::vector<std::string> Words(const std::vector<std::string>& names) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string word = DepfileWord(name);
    if (seen.insert(word).second)
      words.push_back(word);
  }
  return words;
}

std::string DepfileText(const Dependencies& files) {
  std::string text;
  for (const std::string& word : Words(files.outputs))
    text += (text.empty() ? "" : " ") + word;
  text += ":";
  for (const std::string& word : Words(files.inputs))
    text += " \\\n  " + word;
  return text + "\n";
}

int RunDeps(const DepsOptions& options) {
  const bool to_stdout = options.output.empty() || options.output == "-";
  // The dependency file may be the standard output; messages then go apart.
  FILE* messages = to_stdout ? stderr : stdout;
  RunPlan plan;
  StartRunPlan(&plan);
  if (!PlanList(options.list, &plan)) {
    FreeRunPlan(&plan);
    return kExitUsage;
  }
  Dependencies files;
  TakeDependencies(options, plan, messages, &files);
  FreeRunPlan(&plan);
  if (!to_stdout) {
    for (const std::string& input : files.read_paths) {
      if (SamePlace(options.output.c_str(), input.c_str())) {
        fprintf(stderr, "pageimg: -o %s is an input of the run\n",
                PrintableText(options.output).c_str());
        return kExitUsage;
      }
    }
  }
  // A file that named less than the run reads would let a build skip it.
  if (files.refused > 0)
    return kExitProblems;
  const std::string text = DepfileText(files);
  if (to_stdout) {
    fputs(text.c_str(), stdout);
  } else if (!ReplaceFileWith(options.output, text)) {
    return kExitProblems;
  }
  return files.failed > 0 ? kExitRecordsFailed : kExitClean;
}

}  // namespace

void SetUpDepsCommand(CLI::App* subcommand, CommandOptions* given) {
  DepsOptions& options = given->emplace<DepsOptions>();
  subcommand->add_option("LIST", options.list, "The reference list")->required();
  subcommand->add_option("-o", options.output,
                         "The file to write; standard output when missing or -");
  subcommand
      ->add_option("--target", options.target,
                   "The first target: Ninja wants the step's first output first")
      ->capture_default_str();
  subcommand->add_option("--base", options.base,
                         "Write every path relative to this directory instead of as tool, run "
                         "here, sees it");
  subcommand->footer(
      "The targets are --target, hp_merge, hp_file.h and the C file of every record tool\n"
      "converts; they depend on LIST and the source of every record whose page tool reads\n"
      "(a page of the image only too).  Each name is written so that GNU Make and Ninja\n"
      "both read it back: a blank, '#' and ':' behind a backslash, '$' as \"$$\",\n"
      "backslashes before a blank doubled.  A name they cannot both read back is refused,\n"
      "and then no file is written: one with ';', '|', '*', '?', '[', '&', '=', '%', '<',\n"
      "'>', '^', a quote or a control byte, a backslash before '#', '$' or ':' or at the\n"
      "end, a blank or ':' at the end, a leading '~', an end in ')' after a '(', or a name\n"
      "of a '.' and capitals.  Each refused name and each record tool fails, in tool's\n"
      "words, is reported as \"LIST:LINE:COLUMN: error: ...\", on standard error when the\n"
      "dependency file goes to standard output.  Exit status: 0 written; 1 a name refused,\n"
      "or FILE cannot be written; 2 usage error, LIST cannot be opened, or FILE is an\n"
      "input; 3 written, but tool fails records of LIST.");
}

int RunDepsCommand(const CommandOptions& options) {
  return RunDeps(std::any_cast<const DepsOptions&>(options));
}
