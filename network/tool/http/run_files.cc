#include "http/run_files.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "http/tool_files.h"
#include "io/file_identity.h"
#include "io/replacement.h"

namespace {

// The run's inputs, sorted once learnt so that a check is a binary search.
FileIdentity* inputs = NULL;
size_t input_count = 0;
size_t input_capacity = 0;
bool inputs_sorted = true;

// The final names of the run's outputs, each of its own allocation.
const char** outputs = NULL;
size_t output_count = 0;
size_t output_capacity = 0;

// The tool's own files as they were when the batch run began; none of them
// is replaced before the last pass, so they stay valid while records are
// checked.
ToolFileIdentities tool_files;
bool tool_files_learnt = false;

const size_t kInitialCapacity = 64;

// Makes room for one more item in an array that doubles as it grows.  Returns
// false when memory runs out.
bool Reserve(void** items, size_t item_size, size_t count, size_t* capacity) {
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

bool ReportNoMemory() {
  printf("<ERROR> out of memory while the reference list is read!!!\n");
  return false;
}

int CompareIdentities(const void* a, const void* b) {
  const FileIdentity* first = static_cast<const FileIdentity*>(a);
  const FileIdentity* second = static_cast<const FileIdentity*>(b);
  if (first->volume != second->volume)
    return first->volume < second->volume ? -1 : 1;
  if (first->index != second->index)
    return first->index < second->index ? -1 : 1;
  return 0;
}

bool AddIdentity(const FileIdentity& identity) {
  if (!Reserve(reinterpret_cast<void**>(&inputs), sizeof *inputs, input_count, &input_capacity))
    return ReportNoMemory();
  inputs[input_count++] = identity;
  inputs_sorted = false;
  return true;
}

// Learns the final name of an output; one whose links cannot be followed will
// not be written either, and leaves nothing to clear away.
bool AddOutput(const char* path) {
  char final_path[kPathBufferSize];
  if (!FollowLinks(path, final_path))
    return true;
  if (!Reserve(reinterpret_cast<void**>(&outputs), sizeof *outputs, output_count,
               &output_capacity))
    return ReportNoMemory();
  const size_t size = strlen(final_path) + 1;
  char* copy = static_cast<char*>(malloc(size));
  if (copy == NULL)
    return ReportNoMemory();
  memcpy(copy, final_path, size);
  outputs[output_count++] = copy;
  return true;
}

void ForgetOutputs() {
  for (size_t i = 0; i < output_count; ++i)
    free(const_cast<char*>(outputs[i]));
  free(outputs);
  outputs = NULL;
  output_count = output_capacity = 0;
}

bool IsInput(const FileIdentity& identity) {
  if (input_count == 0)
    return false;
  if (!inputs_sorted) {
    qsort(inputs, input_count, sizeof *inputs, CompareIdentities);
    inputs_sorted = true;
  }
  return bsearch(&identity, inputs, input_count, sizeof *inputs, CompareIdentities) != NULL;
}

}  // namespace

bool LearnRunFiles(FILE* fp_ref, ReferenceRecord* record) {
  IdentifyToolFiles(&tool_files);
  tool_files_learnt = true;
  FileIdentity list;
  if (IdentifyStream(fp_ref, &list) && !AddIdentity(list))
    return false;
  if (!AddOutput(fname_merge) || !AddOutput(fname_include))
    return false;
  char problem[kProblemTextSize];
  RecordResult result;
  while ((result = ReadRecord(fp_ref, record, problem)) != kNoMoreRecords) {
    if (result != kRecordRead)
      continue;
    if (!AddRunInput(record->fname_real) || !AddOutput(record->fname_dst))
      return false;
  }
  return RewindReferenceList(fp_ref);
}

void RemoveRunLeftovers() {
  RemoveLeftoverReplacements(outputs, output_count);
  ForgetOutputs();
}

bool AddRunInput(const char* path) {
  FileIdentity identity;
  // A file that does not exist now is no input to protect: its record fails.
  if (!IdentifyFile(path, &identity))
    return true;
  return AddIdentity(identity);
}

RunFileRole RoleInRun(const char* path) {
  FileIdentity identity;
  const bool exists = IdentifyFile(path, &identity);
  if (exists && IsInput(identity))
    return kRunInput;
  if (!tool_files_learnt)
    return kNoRunFile;
  return ToolFileOfIdentified(path, exists ? &identity : NULL, tool_files) != NULL ? kToolFile
                                                                                   : kNoRunFile;
}

bool IsToolFile(const char* path) {
  // Before a run has learnt them, as they are now: the list is checked before
  // anything is written.
  if (!tool_files_learnt)
    IdentifyToolFiles(&tool_files);
  return ToolFileOf(path, tool_files) != NULL;
}

void ForgetRunFiles() {
  free(inputs);
  inputs = NULL;
  input_count = input_capacity = 0;
  inputs_sorted = true;
  ForgetOutputs();
  tool_files_learnt = false;
}
