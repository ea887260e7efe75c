#include "http/run_plan_words.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t kInitialCapacity = 64;

// Keeps one record as read: its words in the pool, their places, and for a
// record the reader refused, which words were too long and its problem.
bool AddRecord(RunPlan* plan, const ReferenceRecord& read, RecordResult result, const char* problem,
               const WordPlace places[kRecordFieldCount]) {
  if (!ReserveItem(reinterpret_cast<void**>(&plan->records), sizeof *plan->records,
                   plan->record_count, &plan->record_capacity))
    return false;
  PlannedRecord* record = &plan->records[plan->record_count];
  memset(record, 0, sizeof *record);
  const char* words[kRecordFieldCount] = {read.fname_src,       read.fname_real, read.compress_flag,
                                          read.decompress_flag, read.fname_dst,  read.array_name};
  for (size_t i = 0; i < kRecordFieldCount; ++i) {
    if (!AddToPool(plan, words[i], &record->word[i]))
      return false;
    record->line[i] = static_cast<uint32_t>(places[i].line);
    record->column[i] = static_cast<uint32_t>(places[i].column);
    if (places[i].too_long)
      record->too_long |= static_cast<uint8_t>(1u << i);
  }
  record->c_file_path = record->word[kCFileField];
  if (result != kRecordRead) {
    record->flags |= kWordsRefused;
    if (!AddToPool(plan, problem, &record->detail))
      return false;
  }
  ++plan->record_count;
  return true;
}

}  // namespace

bool ReserveItem(void** items, size_t item_size, size_t count, size_t* capacity) {
  if (count < *capacity)
    return true;
  const size_t grown = *capacity == 0 ? kInitialCapacity : *capacity * 2;
  if (grown > SIZE_MAX / item_size)
    return false;
  void* larger = realloc(*items, grown * item_size);
  if (larger == NULL)
    return false;
  *items = larger;
  *capacity = grown;
  return true;
}

bool AddToPool(RunPlan* plan, const char* text, uint32_t* offset) {
  const size_t size = strlen(text) + 1;
  if (plan->pool_size + size > UINT32_MAX)
    return false;
  while (plan->pool_size + size > plan->pool_capacity) {
    const size_t grown = plan->pool_capacity == 0 ? 64 * 1024 : plan->pool_capacity * 2;
    char* larger = static_cast<char*>(realloc(plan->pool, grown));
    if (larger == NULL)
      return false;
    plan->pool = larger;
    plan->pool_capacity = grown;
  }
  *offset = static_cast<uint32_t>(plan->pool_size);
  memcpy(plan->pool + plan->pool_size, text, size);
  plan->pool_size += size;
  return true;
}

const char* RecordWord(const RunPlan& plan, const PlannedRecord& record, RecordField field) {
  return plan.pool + record.word[field];
}

bool ReadPlannedRecords(FILE* fp_ref, RunPlan* plan) {
  ListReader reader;
  StartListReader(fp_ref, &reader);
  ReferenceRecord read;
  char problem[kProblemTextSize];
  WordPlace places[kRecordFieldCount];
  RecordResult result;
  while ((result = ReadListedRecord(&reader, &read, problem, places)) != kNoMoreRecords) {
    if (!AddRecord(plan, read, result, problem, places))
      return false;
  }
  return true;
}

void StartRunPlan(RunPlan* plan) {
  memset(plan, 0, sizeof *plan);
}

void FreeRunPlan(RunPlan* plan) {
  free(plan->pool);
  free(plan->records);
  free(plan->inputs);
  StartRunPlan(plan);
}

const char* PlannedWord(const RunPlan& plan, size_t index, RecordField field) {
  return RecordWord(plan, plan.records[index], field);
}

void CopyPlannedRecord(const RunPlan& plan, size_t index, ReferenceRecord* record) {
  const PlannedRecord& planned = plan.records[index];
  char* fields[kRecordFieldCount] = {record->fname_src,     record->fname_real,
                                     record->compress_flag, record->decompress_flag,
                                     record->fname_dst,     record->array_name};
  const size_t sizes[kRecordFieldCount] = {
      sizeof record->fname_src,       sizeof record->fname_real, sizeof record->compress_flag,
      sizeof record->decompress_flag, sizeof record->fname_dst,  sizeof record->array_name};
  for (size_t i = 0; i < kRecordFieldCount; ++i)
    snprintf(fields[i], sizes[i], "%s", RecordWord(plan, planned, static_cast<RecordField>(i)));
}
