#include "http/tool_driver.h"

#include <stdio.h>
#include <string.h>

#include "http/c_array_file.h"
#include "http/file_error.h"
#include "http/header_writer.h"
#include "http/image_merger.h"
#include "http/key_wait.h"
#include "http/reference_list.h"
#include "http/run_files.h"
#include "http/run_lock.h"
#include "http/tool_files.h"
#include "io/console.h"
#include "io/replacement.h"

namespace {

// One console question of the interactive mode and the buffer its answer fills.
struct Question {
  const char* prompt;
  const char* subject;  // what the answer is, for messages
  char* answer;
  size_t size;
};

// What makes a C file name one that no run may write, or NULL when it may be
// written.
const char* CFileRefusal(const char* fname_dst) {
  switch (RoleInRun(fname_dst)) {
    case kRunInput:
      return "an input of this run";
    case kToolFile:
      return "one of the tool's own files";
    case kNoRunFile:
      break;
  }
  return NULL;
}

// Writes the C file of a record unless its name is refused.  Returns 1, or 0
// after printing a message beginning "<ERROR> ".
int CreateCFile(const ReferenceRecord& names, char* array_name) {
  const char* refusal = CFileRefusal(names.fname_dst);
  if (refusal != NULL) {
    printf("<ERROR> destination %s would overwrite %s!!!\n", names.fname_dst, refusal);
    return 0;
  }
  return FileCreate(names.fname_src, names.fname_real, names.fname_dst, array_name);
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
  const bool created =
      AddRunInput(record.fname_real) && CreateCFile(record, record.array_name) == 1;
  ForgetRunFiles();
  if (!created)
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

// Converts and merges one valid record; each failure is reported and waits
// for a key.  Returns true when its C file and its image entry were written.
bool ConvertRecord(ReferenceRecord* record) {
  if (IsToolFile(record->fname_real)) {
    printf("<ERROR> source %s is one of the tool's own files!!!\n", record->fname_real);
    if (CFileRefusal(record->fname_dst) == NULL)
      RemoveCFile(record->fname_dst);
    WaitForKey();
    return false;
  }
  const bool created = CreateCFile(*record, record->array_name) == 1;
  if (!created)
    WaitForKey();
  const bool merged = FileMerge(record->fname_src, record->fname_real,
                                FlagValue(record->compress_flag),
                                FlagValue(record->decompress_flag)) == 1;
  if (!merged)
    WaitForKey();
  return created && merged;
}

// Records the first pass read, and how many of them failed.
struct PassCounts {
  unsigned int read;
  unsigned int failed;
};

// Converts and merges every record of the open list; a record that fails is
// reported, waits for a key, and the run goes on with the next.
void ConvertRecords(FILE* fp_ref, ReferenceRecord* record, PassCounts* counts) {
  char problem[kProblemTextSize];
  for (;;) {
    RecordResult result = ReadRecord(fp_ref, record, problem);
    if (result == kNoMoreRecords)
      return;
    ++counts->read;
    if (result == kRecordInvalid) {
      printf("<ERROR> reference record %u (%s) skipped: %s!!!\n", counts->read, record->fname_src,
             problem);
      WaitForKey();
      ++counts->failed;
    } else if (!ConvertRecord(record)) {
      ++counts->failed;
    }
  }
}

// Writes hp_merge and hp_file.h under temporary names and moves both into
// place only once both are complete and both final names can take them, back
// to back, so that image and header always come from one run.  Returns true,
// or false after printing a message, both files then as they were.
bool WriteImageAndHeader(FILE* fp_ref, ReferenceRecord* record) {
  Replacement image;
  Replacement header;
  if (!FileMergeEnd(fname_merge, &image))
    return false;
  // A header for an image that was not written would describe other pages.
  if (!FileHeaderCreate(fname_include, fp_ref, record, &header)) {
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

// The batch run over the open list, under the lock.  Returns the exit status.
int RunLockedBatch(const char* path) {
  if (!FileMergeStart())
    return 1;
  FILE* fp_ref = OpenReferenceList(path);
  if (fp_ref == NULL) {
    printf("<ERROR> reference can NOT be open!!!\n");
    return 1;
  }
  ReferenceRecord record;
  memset(&record, 0, sizeof record);
  if (!LearnRunFiles(fp_ref, &record)) {
    fclose(fp_ref);
    return 1;
  }
  RemoveRunLeftovers();
  PassCounts counts = {0, 0};
  ConvertRecords(fp_ref, &record, &counts);
  const bool written = WriteImageAndHeader(fp_ref, &record);
  fclose(fp_ref);
  if (counts.failed > 0) {
    printf("\n<ERROR> %u of %u reference records failed!!!\n", counts.failed, counts.read);
    return 1;
  }
  if (!written)
    return 1;
  printf("\nTranslate OK.\n");
  return 0;
}

// The batch run over the reference list at path.  Returns the exit status.
int RunBatch(const char* path) {
  if (IsToolFile(path)) {
    printf("<ERROR> reference %s is one of the tool's own files!!!\n", path);
    return 1;
  }
  if (!LockWorkingDirectory())
    return 1;
  const int status = RunLockedBatch(path);
  UnlockWorkingDirectory();
  ForgetRunFiles();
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
