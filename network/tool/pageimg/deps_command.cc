// pageimg deps LIST [-o FILE] [--target NAME] [--base DIR]: the dependency
// file of a tool run over LIST, in the Make format GCC writes, which Make,
// CMake's DEPFILE and Ninja read.
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "http/reference_list.h"
#include "io/same_place.h"
#include "io/stream_io.h"
#include "pageimg/command.h"
#include "pageimg/output.h"
#include "pageimg/printable_text.h"
#include "pageimg/problems.h"

namespace {

struct DepsOptions {
  std::string list;
  std::string output;
  std::string target = "hp_merge";
  std::string base;
};

// What a tool run over the list reads and writes, as tool names them.
struct ListDependencies {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  unsigned long skipped;  // invalid records, which tool fails
};

// Reads the list.  Returns false after printing to standard error that it
// cannot be opened; reports each invalid record to messages.
bool ReadListDependencies(const std::string& list, FILE* messages, ListDependencies* files) {
  FILE* fp_ref = OpenForReading(list.c_str());
  if (fp_ref == NULL) {
    ReportUnopenedInput("list", list);
    return false;
  }
  ListReader reader;
  StartListReader(fp_ref, &reader);
  files->outputs = {"hp_merge", "hp_file.h"};
  files->inputs = {list};
  files->skipped = 0;
  ReferenceRecord record;
  char problem[kProblemTextSize];
  WordPlace places[kRecordFieldCount];
  RecordResult result;
  while ((result = ReadListedRecord(&reader, &record, problem, places)) != kNoMoreRecords) {
    if (result == kRecordRead) {
      files->outputs.push_back(record.fname_dst);
      files->inputs.push_back(record.fname_real);
      continue;
    }
    fprintf(messages, "%s:%lu:%lu: error: record skipped, tool fails it: %s\n",
            PrintableText(list).c_str(), places[0].line, places[0].column,
            PrintableText(problem).c_str());
    ++files->skipped;
  }
  fclose(fp_ref);
  return true;
}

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

// path as Make and Ninja read it: a blank or a '#' after a backslash, a '$'
// doubled, and the backslashes before a blank, a '#' or the path's end
// doubled, so that they stand for themselves.
std::string Escaped(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\') {
      size_t run = path.find_first_not_of('\\', i);
      if (run == std::string::npos)
        run = path.size();
      const bool before_special = run == path.size() || path[run] == ' ' || path[run] == '#';
      out.append((run - i) * (before_special ? 2 : 1), '\\');
      i = run - 1;
    } else if (c == ' ' || c == '#') {
      out += '\\';
      out += c;
    } else if (c == '$') {
      out += "$$";
    } else {
      out += c;
    }
  }
  return out;
}

// The paths as seen from base, escaped, each once, in their first order.
std::vector<std::string> Words(const std::string& base, const std::vector<std::string>& paths) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    const std::string word = Escaped(FromBase(base, path));
    if (seen.insert(word).second)
      words.push_back(word);
  }
  return words;
}

std::string DepfileText(const DepsOptions& options, const ListDependencies& files) {
  std::vector<std::string> targets = {options.target};
  targets.insert(targets.end(), files.outputs.begin(), files.outputs.end());
  std::string text;
  for (const std::string& word : Words(options.base, targets))
    text += (text.empty() ? "" : " ") + word;
  text += ":";
  for (const std::string& word : Words(options.base, files.inputs))
    text += " \\\n  " + word;
  return text + "\n";
}

int RunDeps(const DepsOptions& options) {
  const bool to_stdout = options.output.empty() || options.output == "-";
  // The dependency file may be the standard output; messages then go apart.
  FILE* messages = to_stdout ? stderr : stdout;
  ListDependencies files;
  if (!ReadListDependencies(options.list, messages, &files))
    return kExitUsage;
  if (!to_stdout) {
    for (const std::string& input : files.inputs) {
      if (SamePlace(options.output.c_str(), input.c_str())) {
        fprintf(stderr, "pageimg: -o %s is an input of the run\n",
                PrintableText(options.output).c_str());
        return kExitUsage;
      }
    }
  }
  const std::string text = DepfileText(options, files);
  if (to_stdout) {
    fputs(text.c_str(), stdout);
  } else if (!ReplaceFileWith(options.output, text)) {
    return kExitProblems;
  }
  return files.skipped > 0 ? kExitProblems : kExitClean;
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
      "The targets are --target, hp_merge, hp_file.h and every valid record's C file; they\n"
      "depend on LIST and every valid record's source.  Blanks and '#' are escaped with a\n"
      "backslash, '$' as \"$$\", and backslashes before them doubled, as Make and Ninja\n"
      "read them.  A record tool fails (a word too long, the list ending inside it) is\n"
      "reported as \"LIST:LINE:COLUMN: error: ...\", on standard error when the dependency\n"
      "file goes to standard output.  Exit status: 0 written, 1 records skipped or FILE\n"
      "cannot be written, 2 usage error, LIST cannot be opened, or FILE is an input.");
}

int RunDepsCommand(const CommandOptions& options) {
  return RunDeps(std::any_cast<const DepsOptions&>(options));
}
