// pageimg extract IMAGE [BODY] [-C DIR] [--force]: every entry's file into
// DIR, and a reference list DIR/pages.ref from which tool, run in DIR,
// rebuilds the same image byte for byte.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "http/reference_list.h"
#include "http/tool_files.h"
#include "image/image_check.h"
#include "io/block_copy.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/same_place.h"
#include "io/stream_io.h"
#include "pageimg/c_names.h"
#include "pageimg/command.h"
#include "pageimg/image_arguments.h"
#include "pageimg/output.h"
#include "pageimg/printable_text.h"
#include "pageimg/problems.h"

namespace {

struct ExtractOptions {
  ImageArguments arguments;
  std::string dir = ".";
  bool force = false;
};

const char kListName[] = "pages.ref";

// The ".c" a C file name ends in.
const size_t kCFileSuffixLength = 2;

// What one entry becomes.
struct Extracted {
  std::string file;    // in DIR
  std::string c_file;  // the record's C file; empty when the name is no word a
                       // reference list can hold, and the record is left out
  std::string array;
};

// Names taken in DIR, compared without regard to ASCII letter case, so that
// the files and the list come out alike on every file system.
struct TakenNames {
  std::set<std::string> folded;
};

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
#ifdef _WIN32
  // Windows drops a name's trailing dots as it opens it: "page." is the file
  // "page", which a second entry must not overwrite.
  while (!folded.empty() && folded.back() == '.')
    folded.pop_back();
#endif
  return folded;
}

bool IsTaken(const TakenNames& taken, const std::string& name) {
  return taken.folded.count(Folded(name)) > 0;
}

void Take(TakenNames* taken, const std::string& name) {
  taken->folded.insert(Folded(name));
}

// Returns true when name is a word a reference list can hold: no byte of it
// ends a word, and no Ctrl-Z ends the list.
bool ListCanHold(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ' ' || (*c >= '\t' && *c <= '\r') || *c == 0x1A)
      return false;
  }
  return true;
}

// Returns why name may not become a file in DIR, or NULL when it may.
const char* UnsafeName(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    return "it holds a path separator";
  if (name.find_first_not_of('.') == std::string::npos)
    return "it names a directory (\".\" or \"..\")";
  if (name.find(':') != std::string::npos)
    return "it holds a drive or stream colon";
  // Windows opens a device for these names, with any extension and blanks
  // before it.
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  std::string stem = Folded(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ')
    stem.pop_back();
  bool device = false;
  for (const char* name_of_device : kDevices)
    device = device || stem == name_of_device;
  if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
      stem[3] >= '1' && stem[3] <= '9') {
    device = true;
  }
  return device ? "it is a device name" : NULL;
}

// A name that differs from base by a number: "index-2.html" for "index.html".
std::string Numbered(const std::string& base, unsigned number) {
  const size_t dot = base.rfind('.');
  const std::string suffix = "-" + std::to_string(number);
  if (dot == std::string::npos || dot == 0)
    return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

// The file name in dir for an entry: its name with the bytes no file system
// takes alike (control bytes, blanks, <>"|?*) as '_', made unique.
std::string ChooseFileName(const std::string& dir, const std::string& entry_name, TakenNames* taken,
                           const std::vector<std::string>& inputs) {
  std::string base = entry_name;
  for (char& c : base) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || strchr(" <>\"|?*", c) != NULL)
      c = '_';
  }
  std::string name = base;
  for (unsigned number = 2;; ++number) {
    bool input = false;
    for (const std::string& path : inputs)
      input = input || SamePlace(JoinPath(dir, name).c_str(), path.c_str());
    if (!IsTaken(*taken, name) && !input)
      break;
    name = Numbered(base, number);
  }
  Take(taken, name);
  return name;
}

// The array name for an entry: its name with every byte but letters and
// digits as '_', starting with a letter, no keyword, unique even in upper
// case (its length macro), and not the file index table's name.
std::string ChooseArrayName(const std::string& entry_name, TakenNames* arrays) {
  std::string base;
  for (char c : entry_name) {
    bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    base += alphanumeric ? c : '_';
  }
  if (base.empty() || !((base[0] >= 'a' && base[0] <= 'z') || (base[0] >= 'A' && base[0] <= 'Z')) ||
      IsCKeyword(base)) {
    base = "page_" + base;
  }
  std::string name = base;
  for (unsigned number = 2; IsTaken(*arrays, name); ++number)
    name = base + "_" + std::to_string(number);
  Take(arrays, name);
  return name;
}

// The C file for an array: its name cut to fit with ".c", unique among all
// names in DIR.
std::string ChooseCFileName(const std::string& array, TakenNames* taken) {
  const size_t kStemMax = kCFileNameBufferSize - 1 - kCFileSuffixLength;
  std::string name = array.substr(0, kStemMax) + ".c";
  for (unsigned number = 2; IsTaken(*taken, name); ++number) {
    const std::string suffix = "_" + std::to_string(number);
    name = array.substr(0, kStemMax - suffix.size()) + suffix + ".c";
  }
  Take(taken, name);
  return name;
}

enum PlanResult {
  kPlanned,
  kPlanRefused,    // the image is not sound, or an entry's name is unsafe
  kImageUnopened,  // and reported
};

// Reads and checks the image and chooses every name.  Fills entries and plan
// alike, in table order.
PlanResult PlanExtract(const ExtractOptions& options, std::vector<ImageEntry>* entries,
                       std::vector<Extracted>* plan) {
  const char* body = BodyPath(options.arguments);
  ImageProblemPrinter printer = {options.arguments.image, NULL};
  ProblemReporter reporter = {PrintImageProblem, &printer, 0, 0, 0, false};
  ImageWalk walk;
  if (!StartImageWalk(options.arguments.image.c_str(), body, &walk, &reporter)) {
    ReportUnopenedImage(options.arguments, walk.table.unopened_part);
    return kImageUnopened;
  }
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, &reporter)) {
    if (CheckEntry(&walk, entry, &reporter))
      CheckEntryEnd(&walk, entry, &reporter);
    const char* unsafe = UnsafeName(entry.name);
    if (unsafe != NULL) {
      ReportProblem(&reporter, kProblemError, walk.next_index - 1, entry.name, "unsafe name: %s",
                    unsafe);
    }
    entries->push_back(entry);
  }
  FinishImageWalk(&walk, &reporter);
  if (reporter.errors > 0)
    return kPlanRefused;

  std::vector<std::string> inputs = {options.arguments.image};
  if (body != NULL)
    inputs.push_back(options.arguments.body);
  TakenNames files;
  TakenNames arrays;
  Take(&files, kListName);
  for (size_t i = 0; i < kToolFileCount; ++i)
    Take(&files, kToolFiles[i]);
  Take(&arrays, kFileIndexTableName);
  // File names first, so that no C file takes a page's.
  for (const ImageEntry& extracted : *entries)
    plan->push_back(Extracted{ChooseFileName(options.dir, extracted.name, &files, inputs), "", ""});
  for (size_t i = 0; i < plan->size(); ++i) {
    Extracted& extracted = (*plan)[i];
    if (!ListCanHold((*entries)[i].name))
      continue;
    extracted.array = ChooseArrayName((*entries)[i].name, &arrays);
    extracted.c_file = ChooseCFileName(extracted.array, &files);
  }
  return kPlanned;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Writes size bytes of the image from its position into a replacement of
// DIR/name, left pending.  Returns true, or false after printing why not,
// with nothing pending.
bool WriteFile(const ExtractOptions& options, ImageFile* image, uint32_t size,
               const std::string& name, Replacement* replacement) {
  static Block block;
  const std::string path = JoinPath(options.dir, name);
  FILE* out = OpenReplacement(path.c_str(), replacement);
  if (out == NULL) {
    printf("%s: cannot be created: %s\n", PrintableText(path).c_str(), LastErrorText());
    return false;
  }
  const BlockCopy copy = CopyBlocks(ReadImageBlock, image, size, out, &block);
  if (copy.source_short) {
    printf("%s: cannot be read: %s\n", PrintableText(options.arguments.image).c_str(),
           image->failed ? LastErrorText() : "it changed while it was read");
    FinishReplacement(out, replacement, false, false);
    return false;
  }
  if (!FinishReplacement(out, replacement, !copy.write_failed, false)) {
    printf("%s: cannot be written: %s\n", PrintableText(path).c_str(), LastErrorText());
    return false;
  }
  return true;
}

// The reference list: one record a line, for every entry whose name a list
// can hold.
std::string ListText(const std::vector<ImageEntry>& entries, const std::vector<Extracted>& plan) {
  std::string text;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].c_file.empty())
      continue;
    text += std::string(entries[i].name) + " " + plan[i].file + " " +
            std::to_string(entries[i].is_compressed) + " " +
            std::to_string(entries[i].be_decompressed) + " " + plan[i].c_file + " " +
            plan[i].array + "\n";
  }
  return text;
}

// Returns true when no file of the plan, nor pages.ref, would overwrite one
// that exists (with --force: only the image itself counts); otherwise prints
// each.
bool NothingOverwritten(const ExtractOptions& options, const std::vector<Extracted>& plan) {
  std::vector<std::string> outputs = {kListName};
  for (const Extracted& extracted : plan)
    outputs.push_back(extracted.file);
  bool none = true;
  for (const std::string& name : outputs) {
    const std::string path = JoinPath(options.dir, name);
    if (SamePlace(path.c_str(), options.arguments.image.c_str()) ||
        (BodyPath(options.arguments) != NULL &&
         SamePlace(path.c_str(), options.arguments.body.c_str()))) {
      printf("%s: is the image being extracted\n", PrintableText(path).c_str());
      none = false;
    } else if (!options.force && Exists(path)) {
      printf("%s: exists already (--force overwrites it)\n", PrintableText(path).c_str());
      none = false;
    }
  }
  return none;
}

// Writes every entry's file, in table order, each from where the sound chain
// puts it, as a pending replacement.  Returns true, or false after printing
// why, with the replacements written so far still pending.
bool WriteFiles(const ExtractOptions& options, const std::vector<ImageEntry>& entries,
                const std::vector<Extracted>& plan, std::vector<Replacement>* pending) {
  const char* body = BodyPath(options.arguments);
  ImageFile image;
  if (!OpenImage(options.arguments.image.c_str(), body, &image)) {
    printf("%s: cannot be opened again: %s\n", PrintableText(options.arguments.image).c_str(),
           LastErrorText());
    return false;
  }
  bool complete = true;
  uint64_t position = kImageHeaderSize + entries.size() * kFileEntrySize;
  for (size_t i = 0; complete && i < entries.size(); ++i) {
    Replacement replacement;
    complete = SeekImage(&image, position) &&
               WriteFile(options, &image, entries[i].size, plan[i].file, &replacement);
    if (complete)
      pending->push_back(replacement);
    position += static_cast<uint64_t>(entries[i].size) + 1;
  }
  CloseImage(&image);
  return complete;
}

// Moves every pending replacement into place, in order.  Returns the number
// moved: all of them, or fewer after printing which could not be, the rest
// then discarded.
size_t CommitAll(std::vector<Replacement>* pending) {
  size_t moved = 0;
  while (moved < pending->size() && CommitReplacement(&(*pending)[moved], kCommitAtomically))
    ++moved;
  if (moved < pending->size()) {
    printf("%s: cannot be written: %s\n", PrintableText((*pending)[moved].final_path).c_str(),
           LastErrorText());
    for (size_t i = moved + 1; i < pending->size(); ++i)
      DiscardReplacement(&(*pending)[i]);
  }
  return moved;
}

// Writes every file and pages.ref, and moves them into place only when all
// are complete, so that a failure leaves DIR's files as they were.  Returns
// true, or false after printing why.
bool WriteExtract(const ExtractOptions& options, const std::vector<ImageEntry>& entries,
                  const std::vector<Extracted>& plan) {
  const std::string image = PrintableText(options.arguments.image);
  std::vector<Replacement> pending;
  Replacement list;
  if (!MakeDirWhenMissing(options.dir) || !WriteFiles(options, entries, plan, &pending) ||
      !WriteReplacement(JoinPath(options.dir, kListName), ListText(entries, plan), &list)) {
    for (Replacement& replacement : pending)
      DiscardReplacement(&replacement);
    printf("%s: extract stopped; no file written\n", image.c_str());
    return false;
  }
  pending.push_back(list);
  const size_t moved = CommitAll(&pending);
  if (moved < pending.size()) {
    printf("%s: extract stopped; %zu of %zu files written\n", image.c_str(), moved, pending.size());
    return false;
  }
  return true;
}

int RunExtract(const ExtractOptions& options) {
  std::vector<ImageEntry> entries;
  std::vector<Extracted> plan;
  const std::string image = PrintableText(options.arguments.image);
  switch (PlanExtract(options, &entries, &plan)) {
    case kImageUnopened:
      return kExitUsage;
    case kPlanRefused:
      printf("%s: nothing extracted\n", image.c_str());
      return kExitProblems;
    case kPlanned:
      break;
  }
  if (!NothingOverwritten(options, plan)) {
    printf("%s: nothing extracted\n", image.c_str());
    return kExitProblems;
  }
  if (!WriteExtract(options, entries, plan))
    return kExitProblems;
  unsigned long left_out = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    if (!plan[i].c_file.empty())
      continue;
    ++left_out;
    printf(
        "%s: entry %zu (%s): written as %s but left out of %s: a reference list cannot "
        "hold a name with white space or a Ctrl-Z\n",
        image.c_str(), i, PrintableText(entries[i].name).c_str(),
        PrintableText(plan[i].file).c_str(), kListName);
  }
  printf("%s: %zu files and %s written into %s", image.c_str(), plan.size(), kListName,
         PrintableText(options.dir).c_str());
  if (left_out > 0)
    printf(", %lu entries left out of %s", left_out, kListName);
  printf("\n");
  return left_out > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpExtractCommand(CLI::App* subcommand, CommandOptions* given) {
  ExtractOptions& options = given->emplace<ExtractOptions>();
  AddImageArguments(subcommand, &options.arguments);
  subcommand->add_option("-C", options.dir, "The directory to write into, made when missing")
      ->capture_default_str();
  subcommand->add_flag("--force", options.force, "Overwrite files that exist already");
  subcommand->footer(
      "`tool pages.ref`, run in DIR, rebuilds the image byte for byte.  Each file is named\n"
      "after its entry, control bytes, blanks and <>\"|?* as '_', made unique where two\n"
      "entries share a name (index.html, index-2.html; letter case aside), never pages.ref\n"
      "or one of tool's own files.  C file names (at most 19 characters) and array names\n"
      "(C identifiers) are made from the entry's name, unique, and never an extracted\n"
      "file's name.  An image that is not sound, or an entry name with a path separator,\n"
      "\"..\", a drive or stream colon or a device name, fails the whole extract before\n"
      "anything is written; so does an existing file without --force.  An entry whose name\n"
      "a reference list cannot hold as a word (one with a blank or other white space, or\n"
      "a Ctrl-Z, which pagepak images can have) is written as a file but left out of\n"
      "pages.ref, and the exit status is 1.  Exit status: 0 all written, 1 problems,\n"
      "2 usage error or IMAGE/BODY cannot be opened.");
}

int RunExtractCommand(const CommandOptions& options) {
  return RunExtract(std::any_cast<const ExtractOptions&>(options));
}
