// The run plan's reading of the list: every record's words once in the
// plan's pool, each cut to its field and kept with its line and column.
#ifndef NETWORK_TOOL_HTTP_RUN_PLAN_WORDS_H_
#define NETWORK_TOOL_HTTP_RUN_PLAN_WORDS_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "http/run_plan.h"

// The bits of PlannedRecord::flags.
enum PlannedRecordFlag {
  // Its C file may not be removed when it fails: it is an input, one of the
  // tool's own files, or an earlier record's C file.
  kCFileKept = 1,
  // The reader refused its words; detail is the pool offset of its problem.
  kWordsRefused = 2,
  // Its C file (with the links followed) was not surely missing when the
  // plan was made.
  kCFileFound = 4,
};

// Makes room for one more item in an array that doubles as it grows.
// Returns false when memory runs out.
bool ReserveItem(void** items, size_t item_size, size_t count, size_t* capacity);

// Adds text and its NUL to the pool at *offset.  Returns false when memory
// runs out or the pool would pass what its 32-bit offsets reach.
bool AddToPool(RunPlan* plan, const char* text, uint32_t* offset);

// The word of field in record, NUL-ended.
const char* RecordWord(const RunPlan& plan, const PlannedRecord& record, RecordField field);

// Reads every record of the list open in fp_ref into plan, from its start.
// Returns false when memory runs out.
bool ReadPlannedRecords(FILE* fp_ref, RunPlan* plan);

#endif  // NETWORK_TOOL_HTTP_RUN_PLAN_WORDS_H_
