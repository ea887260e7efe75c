// The run plan: the rules of one batch run of the tool, worked out once.  The
// reference list is read once, every word kept with its line and column, and
// before anything is written the plan knows the run's records, its inputs
// (the list and every record's source) and outputs (every C file, hp_merge,
// hp_file.h) as files, and its verdict on every record and on the run as a
// whole.  tool runs over the plan; every program that checks or lists a run
// (pageimg lint, deps, verify --list, extract) asks it the same questions, so
// that its answers are tool's by construction.
//
// Where the plan looks at files (a source that is one of the tool's own, a C
// file that is an input, two C files that are one file), it compares them as
// files: device and inode on POSIX, volume serial number and file index on
// Windows, so that other spellings and links count.  Inputs are kept sorted,
// every such question a binary search; duplicates are found by sorting, never
// pairwise.
//
// The plan's code lies by concern: run_plan_words.cc reads the list's words
// with their lines and columns, run_plan_files.cc knows the inputs and
// outputs as files, and run_plan_verdicts.cc takes each record's verdict and
// makes the plan.
#ifndef NETWORK_TOOL_HTTP_RUN_PLAN_H_
#define NETWORK_TOOL_HTTP_RUN_PLAN_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "http/record_fields.h"
#include "http/reference_list.h"
#include "http/tool_files.h"
#include "io/file_identity.h"

// The six fields of a record, in list order.
enum RecordField {
  kPageNameField,
  kSourceField,
  kCompressFlagField,
  kDecompressFlagField,
  kCFileField,
  kArrayNameField,
};

// What a record gives the run's outputs.
enum RecordKind {
  kSkippedRecord,    // invalid: no C file, no image entry, no row in hp_file.h
  kCompiledRecord,   // a C file, an image entry, an #include and a row
  kImageOnlyRecord,  // C file and array name both "-": an image entry alone
};

// The verdict on a record, taken before anything is written.  Every verdict
// but kVerdictSound fails the record; the kinds of refusal differ in what the
// record still gives the outputs.
enum RecordVerdict {
  kVerdictSound,
  // A word too long for its field, the list ending inside the record, or
  // only one of C file and array name "-": skipped whole.
  kVerdictInvalid,
  // Its source is one of the tool's own files: no C file, no image entry;
  // its #include and row stay.
  kVerdictSourceIsToolFile,
  // Its C file would overwrite an input of the run or one of the tool's own
  // files, or is a name the compiler or hp_file.h cannot take, or defines
  // what an earlier record defines: no C file written (another of its name
  // removed, unless it is an input or an earlier record's), its image entry
  // added, its #include and row kept, so that a build that goes on after the
  // failure fails to compile instead of losing the page in silence.
  kVerdictCFileRefused,
};

// One record as the plan keeps it: each word once in the plan's pool.
struct PlannedRecord {
  uint32_t word[kRecordFieldCount];    // pool offsets, each word cut to its field
  uint32_t line[kRecordFieldCount];    // where each word starts, from 1; 0 when
  uint32_t column[kRecordFieldCount];  // the list ended before it
  // The C file's name with its links followed, where that differs from the
  // word (a pool offset), else the C file's own word.
  uint32_t c_file_path;
  // For an invalid record the pool offset of the reader's problem; for one
  // that repeats an earlier record's C file or symbol, that record's 1-based
  // number.
  uint32_t detail;
  uint8_t kind;      // RecordKind
  uint8_t verdict;   // RecordVerdict
  uint8_t reason;    // what refused it, for RecordRefusal
  uint8_t field;     // the RecordField a refusal points at
  uint8_t flags;     // PlannedRecordFlag bits, the plan's own
  uint8_t too_long;  // bit f set: the word of RecordField f was longer than its field
};

// Returns true when tool adds the record's image entry, its source read:
// every record but the skipped ones and those whose source is one of the
// tool's own files.
bool GivesImageEntry(const PlannedRecord& record);

// Returns true when the record has an #include and a row in hp_file.h, and a
// C file among the run's outputs: every compiled record, refused or not.
bool GivesHeaderRow(const PlannedRecord& record);

// Returns true when the C file of a failed record must stay: it is an input,
// one of the tool's own files, or an earlier record's C file.  Any other file
// of its name is removed, so that no earlier page is compiled in its place.
bool KeepsCFileOnFailure(const PlannedRecord& record);

// Returns true unless the record's C file (PlannedCFilePath) was surely
// missing as the plan was made: a C file the plan did not find is written
// without another look at its name.
bool CFileFound(const PlannedRecord& record);

struct RunPlan {
  char* pool;  // every word and resolved name, each NUL-ended
  size_t pool_size;
  size_t pool_capacity;
  PlannedRecord* records;
  size_t record_count;
  size_t record_capacity;
  // The list and every source that exists, sorted (run_plan_files.cc's own type).
  void* inputs;
  size_t input_count;
  size_t input_capacity;
  // The tool's own files as they were when the plan was made.
  ToolFileIdentities tool_files;
};

// Room for a refusal's text, the longest names quoted in it included.
const size_t kRefusalTextSize = 512;

// Sets plan up empty.
void StartRunPlan(RunPlan* plan);

// Reads the whole list open in fp_ref, from its start, into plan and takes
// the verdict on every record: the list, the sources and the C files are
// looked at once here, and the tool's own files as they are now.  Returns
// true, or false after printing a message beginning "<ERROR> " (memory ran
// out), plan then holding what was read.
bool MakeRunPlan(FILE* fp_ref, RunPlan* plan);

// Frees what plan holds and sets it up empty again.
void FreeRunPlan(RunPlan* plan);

// The word of field in record index, NUL-ended.
const char* PlannedWord(const RunPlan& plan, size_t index, RecordField field);

// The name the C file of record index is written under: its word with the
// links followed, resolved once when the plan was made.
const char* PlannedCFilePath(const RunPlan& plan, size_t index);

// Copies the words of record index into record, for the steps that take a
// record's names as fixed buffers.
void CopyPlannedRecord(const RunPlan& plan, size_t index, ReferenceRecord* record);

// When record index is refused, puts the text of the refusal into text, in
// tool's words without its "<ERROR> " and "!!!", and returns true; returns
// false for a sound record.  The same text stands in tool's message and in
// pageimg lint's diagnostic at the word's line and column.
bool RecordRefusal(const RunPlan& plan, size_t index, char text[kRefusalTextSize]);

// When one of the tool's own files (tmp_head, tmp_con, hp_merge, hp_file.h)
// exists as the same file as an input that another name names (through a
// link, or as a hard link), puts "X is the same file as the input Y; nothing
// written" into text and returns true: writing X would write into the input.
// A record whose source names the tool's own file itself is refused by its
// own verdict instead.  Returns false when no own file is an input.
// list_path names the list in the text.
bool OwnFileIsInput(const RunPlan& plan, const char* list_path, char text[kRefusalTextSize]);

// Returns true when the file at path exists and is the list or a source of
// the run.
bool IsPlannedInput(const RunPlan& plan, const char* path);

// The checks on names that the compiler and hp_file.h must take, for the
// interactive mode's one file as for every record.  Each puts the reason into
// text ("page P: ..."), and returns true, when the name is refused.
bool PageNameRefusal(const char* page_name, char text[kRefusalTextSize]);
bool CFileNameRefusal(const char* page_name, const char* c_file, char text[kRefusalTextSize]);
bool ArrayNameRefusal(const char* page_name, const char* array_name, char text[kRefusalTextSize]);

// When a page of size bytes is larger than a far array holds, puts the reason
// into text, naming the page and its source, and returns true.
bool FarArrayRefusal(const char* page_name, const char* source, uint64_t size,
                     char text[kRefusalTextSize]);

#endif  // NETWORK_TOOL_HTTP_RUN_PLAN_H_
