// pageimg extract IMAGE [BODY] [-C DIR] [--force]: every entry's file into
// DIR, and a reference list DIR/pages.ref from which tool, run in DIR,
// rebuilds the same image byte for byte.
#include <stddef.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "http/record_fields.h"
#include "image/image_check.h"
#include "io/block_copy.h"
#include "io/depfile_word.h"
#include "io/file_identity.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/extract_names.h"
#include "pageimg/extract_target.h"
#include "pageimg/site/site_tree.h"

namespace {

struct ExtractOptions {
  ImageArguments arguments;
  std::string dir = ".";
  bool force = false;
};

// The image, and pagepak's body, as files: no output may take their place.
struct RunInputs {
  std::vector<FileIdentity> files;
};

bool IsInput(const RunInputs& inputs, const FileIdentity& identity) {
  for (const FileIdentity& input : inputs.files) {
    if (SameFile(input, identity))
      return true;
  }
  return false;
}

// True when the name path itself (a link not followed: a link is replaced,
// never written through) is one of the inputs.
bool IsInputName(const RunInputs& inputs, const std::string& path) {
  PathKind kind;
  FileIdentity identity;
  return LookAtName(path.c_str(), &kind, &identity) && kind != kPathMissing &&
         IsInput(inputs, identity);
}

// True when the name path itself is taken by a file that tool's run would
// replace and did not write: anything there, a link too, but a regular file
// that begins with tool's banner, so that a second extract keeps its names.
bool IsUsersFileName(const std::string& path) {
  PathKind kind;
  FileIdentity identity;
  if (!LookAtName(path.c_str(), &kind, &identity))
    return true;
  return kind != kPathMissing && !(kind == kPathRegularFile && IsToolsCFile(path));
}

enum PlanResult {
  kPlanned,
  kPlanRefused,    // the image is not sound, or an entry's name is unsafe
  kImageUnopened,  // and reported
};

// Reads and checks the image, stopping at its first error: the rest of a
// table of garbage, which may claim 134 million entries, would only repeat
// it.  Chooses every name of a sound image.  Fills entries and names alike,
// in table order.
PlanResult PlanExtract(const ExtractOptions& options, const RunInputs& inputs,
                       std::vector<ImageEntry>* entries, std::vector<EntryNames>* names) {
  // Any error refuses the image: the first is all a user needs to see.
  const unsigned long kErrorsBeforeRefusal = 1;
  ImageProblemPrinter printer = {options.arguments.image, NULL};
  ProblemReporter reporter = {PrintImageProblem, &printer, 0, 0, kErrorsBeforeRefusal, false};
  ImageWalk walk;
  if (!StartImageWalk(options.arguments.image.c_str(), BodyPath(options.arguments), &walk,
                      &reporter)) {
    ReportUnopenedImage(options.arguments, walk.table.unopened_part);
    return kImageUnopened;
  }
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, &reporter)) {
    if (CheckEntry(&walk, entry, &reporter))
      CheckEntryEnd(&walk, entry, &reporter);
    const char* unsafe = reporter.stopped ? NULL : UnsafeEntryName(entry.name);
    if (unsafe != NULL) {
      ReportProblem(&reporter, kProblemError, walk.next_index - 1, entry.name, "unsafe name: %s",
                    unsafe);
    }
    entries->push_back(entry);
  }
  if (reporter.errors > 0) {
    AbandonImageWalk(&walk);
    return kPlanRefused;
  }
  FinishImageWalk(&walk, &reporter);
  if (reporter.errors > 0)
    return kPlanRefused;
  *names = ChooseEntryNames(
      *entries,
      [&](const std::string& path) { return IsInputName(inputs, JoinPath(options.dir, path)); },
      [&](const std::string& name) { return IsUsersFileName(JoinPath(options.dir, name)); });
  return kPlanned;
}

// A file written whole under its temporary and not yet moved into place: the
// names of its Replacement, which as a struct holds 8 KiB of fixed buffers,
// too much to keep for each of a million entries.
struct PendingFile {
  std::string temp_path;
  std::string final_path;
};

PendingFile PendingOf(const Replacement& replacement) {
  return PendingFile{replacement.temp_path, replacement.final_path};
}

Replacement ReplacementOf(const PendingFile& pending) {
  Replacement replacement;
  // Both came out of a Replacement, so they fit.
  snprintf(replacement.temp_path, sizeof replacement.temp_path, "%s", pending.temp_path.c_str());
  snprintf(replacement.final_path, sizeof replacement.final_path, "%s", pending.final_path.c_str());
  return replacement;
}

void DiscardAll(std::vector<PendingFile>* pending) {
  for (const PendingFile& file : *pending) {
    Replacement replacement = ReplacementOf(file);
    DiscardReplacement(&replacement);
  }
  pending->clear();
}

// Writes size bytes from source, the image read back when image is not NULL,
// into a replacement of the name path itself, left pending.  Returns true, or
// false after printing why not, with nothing pending.
bool WriteFile(const ExtractOptions& options, BlockReader read, void* source, ImageFile* image,
               uint64_t size, const std::string& path, std::vector<PendingFile>* pending) {
  static Block block;
  Replacement replacement;
  FILE* out = OpenReplacementOfName(path.c_str(), &replacement);
  if (out == NULL) {
    printf("%s: cannot be created: %s\n", PrintableText(path).c_str(), LastErrorText());
    return false;
  }
  const BlockCopy copy = CopyBlocks(read, source, size, out, &block);
  if (copy.source_short) {
    printf("%s: cannot be read: %s\n", PrintableText(options.arguments.image).c_str(),
           image != NULL && image->failed ? LastErrorText() : "it changed while it was read");
    FinishReplacement(out, &replacement, false, false);
    return false;
  }
  if (!FinishReplacement(out, &replacement, !copy.write_failed, false)) {
    printf("%s: cannot be written: %s\n", PrintableText(path).c_str(), LastErrorText());
    return false;
  }
  pending->push_back(PendingOf(replacement));
  return true;
}

// The reference list: one record a line, for every entry whose name a list
// can hold.
std::string ListText(const std::vector<ImageEntry>& entries, const std::vector<EntryNames>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].listed == kLeftOutOfList)
      continue;
    const bool compiled = names[i].listed == kListedCompiled;
    text += std::string(entries[i].name) + " " + names[i].file + " " +
            std::to_string(entries[i].is_compressed) + " " +
            std::to_string(entries[i].be_decompressed) + " " +
            (compiled ? names[i].c_file : kImageOnlyWord) + " " +
            (compiled ? names[i].array : kImageOnlyWord) + "\n";
  }
  return text;
}

// Writes every entry's file, in table order, each from where the sound chain
// puts it, and then pages.ref, as pending replacements.  Returns true, or
// false after printing why, with the replacements written so far still
// pending.
bool WriteFiles(const ExtractOptions& options, const std::vector<ImageEntry>& entries,
                const std::vector<EntryNames>& names, std::vector<PendingFile>* pending) {
  ImageFile image;
  if (!OpenImage(options.arguments.image.c_str(), BodyPath(options.arguments), &image)) {
    printf("%s: cannot be opened again: %s\n", PrintableText(options.arguments.image).c_str(),
           LastErrorText());
    return false;
  }
  bool complete = true;
  uint64_t position = kImageHeaderSize + entries.size() * kFileEntrySize;
  for (size_t i = 0; complete && i < entries.size(); ++i) {
    complete = SeekImage(&image, position) &&
               WriteFile(options, ReadImageBlock, &image, &image, entries[i].size,
                         JoinPath(options.dir, names[i].file), pending);
    position += static_cast<uint64_t>(entries[i].size) + 1;
  }
  CloseImage(&image);
  if (!complete)
    return false;
  const std::string list = ListText(entries, names);
  MemorySource source = {reinterpret_cast<const unsigned char*>(list.data()), list.size()};
  return WriteFile(options, ReadMemoryBlock, &source, NULL, list.size(),
                   JoinPath(options.dir, kExtractListName), pending);
}

// Moves every pending file into place, in order.  Returns the number moved:
// all of them, or fewer after printing which could not be, the rest then
// discarded.
size_t CommitAll(std::vector<PendingFile>* pending) {
  size_t moved = 0;
  for (; moved < pending->size(); ++moved) {
    Replacement replacement = ReplacementOf((*pending)[moved]);
    if (!CommitReplacement(&replacement, kCommitAtomically)) {
      printf("%s: cannot be written: %s\n", PrintableText(replacement.final_path).c_str(),
             LastErrorText());
      break;
    }
  }
  if (moved < pending->size()) {
    std::vector<PendingFile> rest(pending->begin() + static_cast<std::ptrdiff_t>(moved) + 1,
                                  pending->end());
    DiscardAll(&rest);
  }
  return moved;
}

// The sweep's KeepsFile: a temporary's name that is an input stays.
bool KeepsInput(const char* path, const void* inputs) {
  return IsInputName(*static_cast<const RunInputs*>(inputs), path);
}

// Removes the temporaries a killed run left for the outputs (paths below
// DIR), an input named like one excepted.
void RemoveLeftovers(const ExtractOptions& options, const RunInputs& inputs,
                     const std::vector<std::string>& outputs) {
  std::vector<std::string> paths;
  paths.reserve(outputs.size());
  for (const std::string& output : outputs)
    paths.push_back(JoinPath(options.dir, output));
  std::vector<const char*> final_paths;
  final_paths.reserve(paths.size());
  for (const std::string& path : paths)
    final_paths.push_back(path.c_str());
  RemoveLeftoverReplacements(final_paths.data(), final_paths.size(), KeepsInput, &inputs);
}

// Makes the directories, writes every file and pages.ref, and moves them into
// place only when all are complete, so that a failure before the moves leaves
// DIR as it was, the directories the run made removed again; a failed move
// keeps those moved before it, and says how many.  Returns true, or false
// after printing why.
bool WriteExtract(const ExtractOptions& options, const std::vector<ImageEntry>& entries,
                  const std::vector<EntryNames>& names, ExtractTarget* target) {
  const std::string image = PrintableText(options.arguments.image);
  std::vector<PendingFile> pending;
  pending.reserve(entries.size() + 1);
  if (!MakeTargetDirectories(target) || !WriteFiles(options, entries, names, &pending)) {
    DiscardAll(&pending);
    RemoveMadeDirectories(target);
    printf("%s: extract stopped; no file written\n", image.c_str());
    return false;
  }
  const size_t count = pending.size();
  const size_t moved = CommitAll(&pending);
  if (moved < count) {
    // Only those left empty go: the files moved into place stay.
    RemoveMadeDirectories(target);
    printf("%s: extract stopped; %zu of %s written\n", image.c_str(), moved,
           Counted(count, "file", "files").c_str());
    return false;
  }
  return true;
}

// Prints, entry by entry, what a build over pages.ref misses: an entry left
// out of it, and, as a warning, a file whose name no dependency file can
// carry (pageimg deps refuses it).  Returns the number left out.
unsigned long ReportWhatBuildsMiss(const ExtractOptions& options,
                                   const std::vector<ImageEntry>& entries,
                                   const std::vector<EntryNames>& names) {
  const std::string image = PrintableText(options.arguments.image);
  ImageProblemPrinter printer = {options.arguments.image, NULL};
  unsigned long left_out = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].listed == kLeftOutOfList) {
      ++left_out;
      printf(
          "%s: entry %zu (%s): written as %s but left out of %s: a reference list cannot "
          "hold a name with white space or a Ctrl-Z\n",
          image.c_str(), i, PrintableText(entries[i].name).c_str(),
          PrintableText(names[i].file).c_str(), kExtractListName);
      continue;
    }
    const std::string refusal = DepfileRefusal(names[i].file);
    if (refusal.empty())
      continue;
    const std::string text = names[i].file + ": " + refusal;
    PrintImageProblem(&printer, ImageProblem{kProblemWarning, static_cast<int64_t>(i),
                                             entries[i].name, text.c_str(), 0, 0});
  }
  return left_out;
}

int RunExtract(const ExtractOptions& options) {
  const std::string image = PrintableText(options.arguments.image);
  RunInputs inputs;
  for (const char* input : {options.arguments.image.c_str(), BodyPath(options.arguments)}) {
    FileIdentity identity;
    if (input != NULL && IdentifyFile(input, &identity))
      inputs.files.push_back(identity);
  }
  std::vector<ImageEntry> entries;
  std::vector<EntryNames> names;
  switch (PlanExtract(options, inputs, &entries, &names)) {
    case kImageUnopened:
      return kExitUsage;
    case kPlanRefused:
      printf("%s: nothing extracted\n", image.c_str());
      return kExitProblems;
    case kPlanned:
      break;
  }
  std::vector<std::string> outputs = {kExtractListName};
  for (const EntryNames& entry_names : names)
    outputs.push_back(entry_names.file);
  ExtractTarget target;
  if (!CheckExtractTarget(
          options.dir, outputs, options.force,
          [&](const FileIdentity& identity) { return IsInput(inputs, identity); }, &target)) {
    printf("%s: nothing extracted\n", image.c_str());
    return kExitProblems;
  }
  RemoveLeftovers(options, inputs, outputs);
  if (!WriteExtract(options, entries, names, &target))
    return kExitProblems;
  const unsigned long left_out = ReportWhatBuildsMiss(options, entries, names);
  printf("%s: %s and %s written into %s", image.c_str(),
         Counted(names.size(), "file", "files").c_str(), kExtractListName,
         PrintableText(options.dir).c_str());
  if (left_out > 0)
    printf(", %s left out of %s", Counted(left_out, "entry", "entries").c_str(), kExtractListName);
  printf("\n");
  return left_out > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpExtractCommand(CLI::App* subcommand, CommandOptions* given) {
  ExtractOptions& options = given->emplace<ExtractOptions>();
  AddImageArguments(subcommand, &options.arguments);
  subcommand
      ->add_option("-C", options.dir,
                   "The directory to write into (a link to it is followed), made when missing")
      ->capture_default_str();
  subcommand->add_flag("--force", options.force,
                       "Replace files and links that exist already (never what a link points to)");
  subcommand->footer(
      "`tool pages.ref`, run in DIR, rebuilds the image byte for byte.  Each entry is\n"
      "written to a file below DIR named after it, its path kept (css/site.css goes to\n"
      "DIR/css/site.css, its directories made), control bytes, blanks and <>\"|?* as '_',\n"
      "numbered where two entries share a name (index.html, index-2.html; letter case\n"
      "aside), never pages.ref, one of tool's own files or the image.  C files (in DIR, at\n"
      "most 19 characters) and arrays (identifiers the compilers take, unique with their\n"
      "_LEN macros even upper-cased) are named after the entry; a page larger than a far\n"
      "array holds, or whose name hp_file.h cannot hold, is one of the image only (- - for\n"
      "both), as tool's run plan would have it.  An image that is not sound fails the\n"
      "extract at its first problem, as does an entry name with an empty, \".\" or \"..\" part,\n"
      "a backslash, a drive or stream colon or a device name, before anything is written.\n"
      "No link below DIR is followed: a directory on a file's path that is a link, or no\n"
      "directory, fails the extract, even with --force; a file there already fails it\n"
      "without --force, and with it is replaced, a link itself and never what it points to\n"
      "(a directory, a pipe or a device is never replaced).  Every file is written under\n"
      "a temporary name and moved into place only when all are complete: a failure before\n"
      "the moves removes the temporaries and the directories the run made, and leaves\n"
      "every file as it was; a move that fails stops there, keeping the files moved\n"
      "already, and says how many; a killed run's temporaries go with the next run.  No C\n"
      "file pages.ref names is a file in DIR already, but one that begins with the banner\n"
      "tool writes, whose name a second extract keeps.  An entry whose name a reference list\n"
      "cannot hold as a word (one with a blank or other white space, or a Ctrl-Z, which\n"
      "pagepak images can have) is written as a file but left out of pages.ref, and the\n"
      "exit status is 1.  A file whose name no dependency file can carry (pageimg deps\n"
      "refuses it) is a warning.  Exit status: 0 all written, 1 problems, 2 usage error\n"
      "or IMAGE/BODY cannot be opened.");
}

int RunExtractCommand(const CommandOptions& options) {
  return RunExtract(std::any_cast<const ExtractOptions&>(options));
}
