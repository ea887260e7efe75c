#include "tool_driver.h"

#include <stdio.h>
#include <string.h>

#include "c_array_file.h"
#include "header_writer.h"
#include "image_merger.h"
#include "key_wait.h"
#include "reference_list.h"

namespace {

const char fname_include[] = "hp_file.h";
const char fname_merge[] = "hp_merge";

// One console question of the interactive mode and the buffer its answer fills.
struct Question {
  const char* prompt;
  const char* subject;  // what the answer is, for messages
  char* answer;
  size_t size;
};

// Asks the four questions of the interactive mode and converts the one file.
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
  // As in a batch run, a failed conversion has already been reported.
  FileCreate(record.fname_src, record.fname_real, record.fname_dst, record.array_name);
  printf("\nTranslate OK.\n");
  return 0;
}

void PrintUsage() {
  printf("\nPurpose: The tool is used to translate html file(s)\n");
  printf("         to C include file(s).\n");
  printf("Usage: tool [reference]|?\n");
}

// Converts and merges every record of the open list; a record that fails is
// reported, waits for a key, and the run goes on with the next.
void ConvertRecords(FILE* fp_ref, ReferenceRecord* record) {
  char problem[kProblemTextSize];
  unsigned int record_number = 0;
  for (;;) {
    RecordResult result = ReadRecord(fp_ref, record, problem);
    if (result == kNoMoreRecords)
      return;
    ++record_number;
    if (result == kRecordInvalid) {
      printf("<ERROR> reference record %u (%s) skipped: %s!!!\n", record_number, record->fname_src,
             problem);
      WaitForKey();
      continue;
    }
    if (!FileCreate(record->fname_src, record->fname_real, record->fname_dst, record->array_name)) {
      WaitForKey();
    }
    if (!FileMerge(record->fname_src, record->fname_real, FlagValue(record->compress_flag),
                   FlagValue(record->decompress_flag))) {
      WaitForKey();
    }
  }
}

// The batch run over the reference list at path.  Returns the exit status.
int RunBatch(const char* path) {
  if (!FileMergeStart())
    return 1;
  FILE* fp_ref = OpenReferenceList(path);
  if (fp_ref == NULL) {
    printf("<ERROR> reference can NOT be open!!!\n");
    return 1;
  }
  ReferenceRecord record;
  memset(&record, 0, sizeof record);
  ConvertRecords(fp_ref, &record);
  // A header for an image that was not written would describe other pages.
  bool complete = FileMergeEnd(fname_merge) && FileHeaderCreate(fname_include, fp_ref, &record);
  fclose(fp_ref);
  if (!complete)
    return 1;
  printf("\nTranslate OK.\n");
  return 0;
}

}  // namespace

int ToolMain(int argc, char** argv) {
  printf("\nPage translator: web files to C arrays and a page image\n");
  if (argc < 2)
    return RunInteractive();
  if (strcmp(argv[1], "?") == 0) {
    PrintUsage();
    return 0;
  }
  return RunBatch(argv[1]);
}
