#include "http/tool_driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "http/c_array_file.h"
#include "http/file_error.h"
#include "http/header_writer.h"
#include "http/image_merger.h"
#include "http/key_wait.h"
#include "http/page_source.h"
#include "http/reference_list.h"
#include "http/run_lock.h"
#include "http/run_plan.h"
#include "http/tool_files.h"
#include "io/console.h"
#include "io/file_identity.h"
#include "io/replacement.h"

namespace {

// One console question of the interactive mode and the buffer its answer fills.
struct Question {
  const char* prompt;
  const char* subject;  // what the answer is, for messages
  char* answer;
  size_t size;
};

void PrintRefusal(const char* text) {
  printf("<ERROR> %s!!!\n", text);
}

// The interactive mode's checks on its one file before it is written: its C
// file may not be its source, and its names must be ones the compiler and a
// banner comment take.  Returns true, or false after printing why not.
bool MayConvertOneFile(const ReferenceRecord& record) {
  FileIdentity source;
  FileIdentity c_file;
  if (IdentifyFile(record.fname_real, &source) && IdentifyFile(record.fname_dst, &c_file) &&
      SameFile(source, c_file)) {
    printf("<ERROR> destination %s would overwrite an input of this run!!!\n", record.fname_dst);
    return false;
  }
  char refusal[kRefusalTextSize];
  if (PageNameRefusal(record.fname_src, refusal) ||
      CFileNameRefusal(record.fname_src, record.fname_dst, refusal) ||
      ArrayNameRefusal(record.fname_src, record.array_name, refusal)) {
    PrintRefusal(refusal);
    RemoveCFile(record.fname_dst);
    return false;
  }
  return true;
}

// Asks the four questions of the interactive mode and converts the one file.
// Returns the exit status.
int RunInteractive() {
  ReferenceRecord record;
  memset(&record, 0, sizeof record);
  const Question questions[] = {
      {"    source file name: ", "source file name", record.fname_src, kPageNameBufferSize},
      {"    read file name(8+3 format): ", "read file name", record.fname_real,
       kRealNameBufferSize},
      {"    destination file name: ", "destination file name", record.fname_dst,
       kCFileNameBufferSize},
      {"        array name[1..50]: ", "array name", record.array_name, kArrayNameBufferSize},
  };
  for (const Question& question : questions) {
    printf("%s", question.prompt);
    fflush(stdout);
    WordResult result = ReadWord(stdin, question.answer, question.size);
    if (result == kWordEnd) {
      printf("<ERROR> input ended before the %s was given!!!\n", question.subject);
      return 1;
    }
    if (result == kWordTooLong) {
      printf("<ERROR> %s is longer than %u characters!!!\n", question.subject,
             static_cast<unsigned int>(question.size - 1));
      return 1;
    }
  }
  if (!MayConvertOneFile(record))
    return 1;
  PageSource page;
  OpenPage(record.fname_real, &page);
  const int created = FileCreate(record.fname_src, record.fname_real, record.fname_dst,
                                 record.fname_dst, true, record.array_name, &page);
  ClosePage(&page);
  if (created != 1)
    return 1;
  printf("\nTranslate OK.\n");
  return 0;
}

void PrintUsage() {
  printf("\nPurpose: The tool is used to translate html file(s)\n");
  printf("         to C include file(s).\n");
  printf("Usage: tool [reference]|?\n");
}

bool IsUsageRequest(const char* argument) {
  return strcmp(argument, "?") == 0 || strcmp(argument, "-h") == 0 ||
         strcmp(argument, "--help") == 0;
}

// Converts and merges record index of plan as its verdict says; each
// failure is reported and waits for a key.  Returns true when everything the
// record asks for was written.
bool ConvertRecord(const RunPlan& plan, size_t index) {
  const PlannedRecord& planned = plan.records[index];
  ReferenceRecord record;
  CopyPlannedRecord(plan, index, &record);
  char refusal[kRefusalTextSize];
  const bool refused = RecordRefusal(plan, index, refusal);
  if (refused) {
    PrintRefusal(refusal);
    if (planned.kind == kCompiledRecord && !KeepsCFileOnFailure(planned))
      RemoveCFile(PlannedCFilePath(plan, index));
    WaitForKey();
    if (planned.verdict != kVerdictCFileRefused)
      return false;
  }
  // Opened and read once, for the C file and the image entry both.
  PageSource page;
  OpenPage(record.fname_real, &page);
  bool created = true;
  if (planned.kind == kCompiledRecord && !refused) {
    created = FileCreate(record.fname_src, record.fname_real, record.fname_dst,
                         PlannedCFilePath(plan, index), CFileFound(planned), record.array_name,
                         &page) == 1;
    if (!created)
      WaitForKey();
  }
  // A read that failed for the C file was reported, and waited for, once.
  const bool read_failed_before = page.read_failed;
  const bool merged =
      FileMerge(record.fname_src, record.fname_real, FlagValue(record.compress_flag),
                FlagValue(record.decompress_flag), &page) == 1;
  ClosePage(&page);
  if (!merged && !read_failed_before)
    WaitForKey();
  return !refused && created && merged;
}

// The outputs whose leftovers the sweep may clear: every C file, hp_merge and
// hp_file.h, by their names with the links followed.
bool KeepsInput(const char* path, const void* plan) {
  return IsPlannedInput(*static_cast<const RunPlan*>(plan), path);
}

// Removes the temporaries that a killed run left for the run's outputs; a
// file there that is an input of the run stays, whatever its name.
void RemoveRunLeftovers(const RunPlan& plan) {
  const char** outputs =
      static_cast<const char**>(malloc((plan.record_count + 2) * sizeof *outputs));
  if (outputs == NULL)
    return;
  size_t count = 0;
  for (size_t i = 0; i < plan.record_count; ++i) {
    if (GivesHeaderRow(plan.records[i]))
      outputs[count++] = PlannedCFilePath(plan, i);
  }
  char image[kPathBufferSize];
  char header[kPathBufferSize];
  if (FollowLinks(fname_merge, image))
    outputs[count++] = image;
  if (FollowLinks(fname_include, header))
    outputs[count++] = header;
  RemoveLeftoverReplacements(outputs, count, KeepsInput, &plan);
  free(outputs);
}

// Writes hp_merge and hp_file.h under temporary names and moves both into
// place only once both are complete and both final names can take them, back
// to back, so that image and header always come from one run.  Returns true,
// or false after printing a message, both files then as they were.
bool WriteImageAndHeader(const RunPlan& plan) {
  Replacement image;
  Replacement header;
  if (!FileMergeEnd(fname_merge, &image))
    return false;
  // A header for an image that was not written would describe other pages.
  if (!FileHeaderCreate(fname_include, plan, &header)) {
    DiscardReplacement(&image);
    return false;
  }
  if (!MayReplace(image.final_path)) {
    PrintFileError(kFileReplaced, fname_merge);
  } else if (!MayReplace(header.final_path)) {
    ReportHeaderFailure(kFileReplaced, fname_include);
  } else if (!CommitReplacement(&image, kCommitAtomically)) {
    PrintFileError(kFileReplaced, fname_merge);
  } else if (!CommitReplacement(&header, kCommitAtomically)) {
    ReportHeaderFailure(kFileReplaced, fname_include);
    return false;
  } else {
    return true;
  }
  DiscardReplacement(&image);
  DiscardReplacement(&header);
  return false;
}

// The batch run over the plan of the list at path, under the lock: nothing is
// written before the plan is whole and the run is not refused.  Returns the
// exit status.
int RunPlannedBatch(const char* path, RunPlan* plan) {
  FILE* fp_ref = OpenReferenceList(path);
  if (fp_ref == NULL) {
    printf("<ERROR> reference can NOT be open!!!\n");
    // As at the start of every run: temporaries an earlier run filled would
    // pass for this run's pages.
    FileMergeEmptyByName();
    return 1;
  }
  const bool planned = MakeRunPlan(fp_ref, plan);
  fclose(fp_ref);
  if (!planned)
    return 1;
  char refusal[kRefusalTextSize];
  if (OwnFileIsInput(*plan, path, refusal)) {
    PrintRefusal(refusal);
    return 1;
  }
  RemoveRunLeftovers(*plan);
  if (!FileMergeStart())
    return 1;
  unsigned int failed = 0;
  for (size_t i = 0; i < plan->record_count; ++i) {
    if (!ConvertRecord(*plan, i))
      ++failed;
  }
  const bool written = WriteImageAndHeader(*plan);
  if (failed > 0) {
    printf("\n<ERROR> %u of %u reference records failed!!!\n", failed,
           static_cast<unsigned int>(plan->record_count));
    return 1;
  }
  if (!written)
    return 1;
  printf("\nTranslate OK.\n");
  return 0;
}

// The batch run over the reference list at path.  Returns the exit status.
int RunBatch(const char* path) {
  ToolFileIdentities own;
  IdentifyToolFiles(&own);
  if (ToolFileOf(path, own) != NULL) {
    printf("<ERROR> reference %s is one of the tool's own files!!!\n", path);
    return 1;
  }
  if (!LockWorkingDirectory())
    return 1;
  RunPlan plan;
  StartRunPlan(&plan);
  const int status = RunPlannedBatch(path, &plan);
  FreeRunPlan(&plan);
  UnlockWorkingDirectory();
  return status;
}

// Ends the run with status, or with 1 when standard output did not take all
// that was written to it: a build must not take a lost message for success.
int WithConsoleChecked(int status) {
  const int failure = ConsoleFailure();
  if (failure == 0)
    return status;
  PrintConsoleError(failure);
  return 1;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  GuardStandardStreams();
  if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
    printf("tool %s\n", PAGE_TOOLS_VERSION);
    return WithConsoleChecked(0);
  }
  printf("\nPage translator: web files to C arrays and a page image\n");
  if (argc < 2)
    return WithConsoleChecked(RunInteractive());
  if (IsUsageRequest(argv[1])) {
    PrintUsage();
    return WithConsoleChecked(0);
  }
  return WithConsoleChecked(RunBatch(argv[1]));
}
