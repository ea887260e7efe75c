/*
 * Compares files by identity rather than by spelling, so that a run's sources, C files and the
 * tool's own files are matched through links and differing paths. LearnInputs gathers the inputs
 * into the plan and sorts them, and the later lookups search that order, so it must run first.
 * LookAround records the working directory and the ends of the tool's own links, which
 * SourceToolFile, ResolveCFile and ClashOfCFile then read. ResolveCFile turns a record's C file
 * into a key, on which ClashOfCFile and the sort of keys work. A missing file is compared by its
 * directory's identity and its last name.
 */
#include "http/run_plan_files.h"

#include <stdlib.h>
#include <string.h>

#include "http/run_plan_words.h"
#include "io/replacement.h"

namespace {

// An input of the run: the list (record kListInput) or a record's source.
struct Input {
  FileIdentity identity;
  // Index into plan->records, or kListInput, which must never be used as an index.
  uint32_t record;
};
// As the largest value it sorts the list behind every source of the same identity.
const uint32_t kListInput = UINT32_MAX;

// Appends without keeping any order; LearnInputs sorts once all are in. The array pointer is read
// only after ReserveItem, which is handed its address and may change it.
bool AddInput(RunPlan* plan, const FileIdentity& identity, uint32_t record) {
  if (!ReserveItem(&plan->inputs, sizeof(Input), plan->input_count, &plan->input_capacity))
    return false;
  Input* inputs = static_cast<Input*>(plan->inputs);
  inputs[plan->input_count++] = Input{identity, record};
  return true;
}

// The sort and the binary search both go by this order, so a change here reaches both.
int CompareIdentities(const FileIdentity& a, const FileIdentity& b) {
  if (a.volume != b.volume)
    return a.volume < b.volume ? -1 : 1;
  if (a.index != b.index)
    return a.index < b.index ? -1 : 1;
  return 0;
}

int CompareInputs(const void* a, const void* b) {
  const Input* first = static_cast<const Input*>(a);
  const Input* second = static_cast<const Input*>(b);
  const int order = CompareIdentities(first->identity, second->identity);
  if (order != 0)
    return order;
  // qsort is not stable, so inputs of one file are put in record order here.
  return first->record < second->record ? -1 : first->record > second->record ? 1 : 0;
}

// The first input of identity, or the end of the inputs: a binary search.
size_t FirstInputOf(const RunPlan& plan, const FileIdentity& identity) {
  const Input* inputs = static_cast<const Input*>(plan.inputs);
  size_t low = 0;
  size_t high = plan.input_count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    // Going left on equality finds the first of several equals: with identities A, B, B, C and B
    // sought, middle is 2, then 1, then 0, and low ends at 1.
    if (CompareIdentities(inputs[middle].identity, identity) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool IsInputIdentity(const RunPlan& plan, const FileIdentity& identity) {
  const size_t at = FirstInputOf(plan, identity);
  // The search also stops at the end or at the next greater identity, so both the bound and the
  // identity are checked.
  return at < plan.input_count &&
         SameFile(static_cast<const Input*>(plan.inputs)[at].identity, identity);
}

// The directory part of a path as a name of its own ("." for none).
void DirectoryOf(const char* path, char directory[kPathBufferSize]) {
  const size_t prefix_length = DirectoryPrefixLength(path);
  if (prefix_length == 0 || !JoinPath(directory, path, prefix_length, "")) {
    strcpy(directory, ".");
  }
}

bool IdentifyDirectoryOf(const char* path, DirectoryCache* cache) {
  char directory[kPathBufferSize];
  DirectoryOf(path, directory);
  // The cache holds one directory, keyed by its spelling. A failed lookup is kept as well, so a
  // run of records in a missing directory asks once.
  if (strcmp(directory, cache->directory) != 0) {
    strcpy(cache->directory, directory);
    cache->exists = IdentifyFile(directory, &cache->identity);
  }
  return cache->exists;
}

// The plan whose keys are being sorted: qsort takes no context.
const RunPlan* sorting_plan = NULL;

int CompareEntryNames(const char* a, const char* b) {
#ifdef _WIN32
  return _stricmp(a, b);
#else
  return strcmp(a, b);
#endif
}

int CompareCFileKeys(const void* a, const void* b) {
  const CFileKey* first = static_cast<const CFileKey*>(a);
  const CFileKey* second = static_cast<const CFileKey*>(b);
  const int order = CompareCFiles(*sorting_plan, *first, *second);
  if (order != 0)
    return order;
  // Keys of one file come out in record order, so the first of a run of equals is the earliest
  // record, the one a refusal names.
  return first->record < second->record ? -1 : first->record > second->record ? 1 : 0;
}

// Which of the tool's own files a C file is, as the plan resolved it: the
// same file as one that exists, or the same name in the working directory.
const char* ToolFileOfCFile(const RunPlan& plan, const CFileKey& key, bool working_directory_known,
                            const FileIdentity& working_directory) {
  // An existing file is settled by identity alone; its name is not consulted. Below, the identity
  // is that of the directory, so it is compared with the working directory instead.
  if (key.exists) {
    for (size_t i = 0; i < kToolFileCount; ++i) {
      if (plan.tool_files.exists[i] && SameFile(key.identity, plan.tool_files.identity[i]))
        return kToolFiles[i];
    }
    return NULL;
  }
  if (!key.has_entry || !working_directory_known || !SameFile(key.identity, working_directory))
    return NULL;
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (CompareEntryNames(plan.pool + key.entry, kToolFiles[i]) == 0)
      return kToolFiles[i];
  }
  return NULL;
}

// Returns which of the tool's own files path names as an entry of the
// working directory, its links not followed, or NULL.
const char* OwnFileNamed(const char* path, bool working_directory_known,
                         const FileIdentity& working_directory) {
  const size_t prefix_length = DirectoryPrefixLength(path);
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (CompareEntryNames(path + prefix_length, kToolFiles[i]) != 0)
      continue;
    // A bare name lies in the working directory by definition, so it matches even when that
    // directory could not be identified.
    if (prefix_length == 0)
      return kToolFiles[i];
    char directory[kPathBufferSize];
    DirectoryOf(path, directory);
    FileIdentity named;
    return working_directory_known && IdentifyFile(directory, &named) &&
                   SameFile(named, working_directory)
               ? kToolFiles[i]
               : NULL;
  }
  return NULL;
}

// True when paths a and b are one entry of one directory, whether it exists
// or not.
bool SameEntry(const char* a, const char* b) {
  const size_t a_prefix = DirectoryPrefixLength(a);
  const size_t b_prefix = DirectoryPrefixLength(b);
  // The names are compared first because that needs no file system lookup.
  if (CompareEntryNames(a + a_prefix, b + b_prefix) != 0)
    return false;
  char a_directory[kPathBufferSize];
  char b_directory[kPathBufferSize];
  DirectoryOf(a, a_directory);
  DirectoryOf(b, b_directory);
  FileIdentity first;
  FileIdentity second;
  // The entry itself may be missing, but both directories must be identified; otherwise the answer
  // is false.
  return IdentifyFile(a_directory, &first) && IdentifyFile(b_directory, &second) &&
         SameFile(first, second);
}

void FollowOwnLinks(OwnLinks* links) {
  links->any = false;
  for (size_t i = 0; i < kToolFileCount; ++i) {
    // A final path equal to the name itself means there was no link to follow.
    links->linked[i] = FollowLinks(kToolFiles[i], links->final_path[i]) &&
                       strcmp(links->final_path[i], kToolFiles[i]) != 0;
    links->any = links->any || links->linked[i];
  }
}

const char* OwnLinkEndedAt(const OwnLinks& links, const char* path) {
  char final_path[kPathBufferSize];
  // Without any linked tool file no path has to be followed at all.
  if (!links.any || !FollowLinks(path, final_path))
    return NULL;
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (links.linked[i] && SameEntry(final_path, links.final_path[i]))
      return kToolFiles[i];
  }
  return NULL;
}

}  // namespace

bool LearnInputs(FILE* fp_ref, RunPlan* plan, SourceFound* sources) {
  FileIdentity list;
  // A list that cannot be identified is left out of the inputs and is no failure; only AddInput
  // failing is.
  if (IdentifyStream(fp_ref, &list) && !AddInput(plan, list, kListInput))
    return false;
  for (size_t i = 0; i < plan->record_count; ++i) {
    const PlannedRecord& record = plan->records[i];
    SourceFound* source = &sources[i];
    // A skipped record's source is never looked up: exists becomes false and identity stays unset.
    source->exists = record.kind != kSkippedRecord &&
                     IdentifyFile(RecordWord(*plan, record, kSourceField), &source->identity);
    if (source->exists && !AddInput(plan, source->identity, static_cast<uint32_t>(i)))
      return false;
  }
  // FirstInputOf relies on this order, so nothing may be appended afterwards without sorting
  // again.
  qsort(plan->inputs, plan->input_count, sizeof(Input), CompareInputs);
  return true;
}

void LookAround(PlanSurroundings* around) {
  around->working_directory = FileIdentity{0, 0};
  around->working_directory_known = IdentifyFile(".", &around->working_directory);
  // DirectoryOf gives at least ".", so an empty name matches no directory and the first lookup is
  // always made.
  around->directories.directory[0] = '\0';
  around->directories.exists = false;
  FollowOwnLinks(&around->own_links);
}

const char* SourceToolFile(const RunPlan& plan, const PlanSurroundings& around, const char* source,
                           const SourceFound& found) {
  // The checks run from the name, to the identity, to the end of an own link, and the first match
  // is returned. The identity is passed on only when the source exists, as it is unset otherwise.
  const char* own = OwnFileNamed(source, around.working_directory_known, around.working_directory);
  if (own == NULL)
    own = ToolFileOfIdentified(source, found.exists ? &found.identity : NULL, plan.tool_files);
  return own != NULL ? own : OwnLinkEndedAt(around.own_links, source);
}

bool ResolveCFile(RunPlan* plan, size_t index, PlanSurroundings* around, CFileKey* key) {
  char final_path[kPathBufferSize];
  const char* word = RecordWord(*plan, plan->records[index], kCFileField);
  // Its identity is compared in ClashOfCFile, once its links are followed;
  // its word counts too, as a link at an own name to nothing yet is one.
  key->own_name =
      OwnFileNamed(word, around->working_directory_known, around->working_directory) != NULL ||
              OwnLinkEndedAt(around->own_links, word) != NULL
          ? 1
          : 0;
  key->identity = FileIdentity{0, 0};
  bool identified = false;
  bool missing = false;
  const bool followed =
      FollowLinksAndIdentify(word, final_path, &identified, &missing, &key->identity);
  if (followed && strcmp(final_path, word) != 0 &&
      !AddToPool(plan, final_path, &plan->records[index].c_file_path))
    return false;
  PlannedRecord& record = plan->records[index];
  // A name whose links cannot be followed (a loop) is no file to compare.
  key->exists = followed && identified ? 1 : 0;
  // The flag is wider than key->exists: a name whose links cannot be followed, or a file that is
  // there but could not be identified, also counts as found.
  if (!followed || !missing)
    record.flags |= kCFileFound;
  // Read from the pool only after AddToPool, and word is not used past it, so a pool that moves
  // while growing leaves no stale pointer.
  const char* path = plan->pool + record.c_file_path;
  key->record = static_cast<uint32_t>(index);
  key->has_entry = 0;
  // For "out/a.c" at pool offset 100 the prefix is 4 long, so entry is 104, the start of "a.c".
  key->entry = record.c_file_path + static_cast<uint32_t>(DirectoryPrefixLength(path));
  // At most one of exists and has_entry is set. With neither, the directory is missing too, and
  // RefuseSameCFiles does not compare the key.
  if (!key->exists && IdentifyDirectoryOf(path, &around->directories)) {
    key->identity = around->directories.identity;
    key->has_entry = 1;
  }
  return true;
}

CFileClash ClashOfCFile(const RunPlan& plan, const PlanSurroundings& around, const CFileKey& key) {
  // A missing file's key holds its directory's identity, so only an existing one may be sought
  // among the inputs. A clash with an input is reported ahead of one with a tool file.
  if (key.exists && IsInputIdentity(plan, key.identity))
    return kClashWithInput;
  if (key.own_name ||
      ToolFileOfCFile(plan, key, around.working_directory_known, around.working_directory) != NULL)
    return kClashWithToolFile;
  return kNoClash;
}

void SortCFileKeys(const RunPlan& plan, CFileKey* keys, size_t count) {
  // CompareCFileKeys reads the plan through this pointer, so it must stay set until qsort returns.
  sorting_plan = &plan;
  qsort(keys, count, sizeof *keys, CompareCFileKeys);
  sorting_plan = NULL;
}

int CompareCFiles(const RunPlan& plan, const CFileKey& a, const CFileKey& b) {
  // Missing files sort before existing ones. The two must not mix, since one identity is a
  // directory's and the other a file's.
  if (a.exists != b.exists)
    return a.exists < b.exists ? -1 : 1;
  int order = CompareIdentities(a.identity, b.identity);
  // Two missing files in one directory share its identity, so their last names decide: "a.c" and
  // "b.c" differ here.
  if (order == 0 && !a.exists)
    order = CompareEntryNames(plan.pool + a.entry, plan.pool + b.entry);
  return order;
}

const char* PlannedCFilePath(const RunPlan& plan, size_t index) {
  return plan.pool + plan.records[index].c_file_path;
}

bool OwnFileIsInput(const RunPlan& plan, const char* list_path, char text[kRefusalTextSize]) {
  const Input* inputs = static_cast<const Input*>(plan.inputs);
  FileIdentity working_directory;
  const bool working_directory_known = IdentifyFile(".", &working_directory);
  for (size_t own = 0; own < kToolFileCount; ++own) {
    if (!plan.tool_files.exists[own])
      continue;
    const FileIdentity& identity = plan.tool_files.identity[own];
    // Several inputs can be one file, so the whole run of equal identities is walked, not just its
    // first.
    for (size_t at = FirstInputOf(plan, identity);
         at < plan.input_count && SameFile(inputs[at].identity, identity); ++at) {
      const char* input = inputs[at].record == kListInput
                              ? list_path
                              : RecordWord(plan, plan.records[inputs[at].record], kSourceField);
      // An input that, its links followed, is the entry of the tool's own
      // file itself is refused by its record's verdict.
      char final_path[kPathBufferSize];
      // Comparing pointers is enough, because OwnFileNamed returns an element of kToolFiles
      // itself. What remains is an input reaching the file by another entry, such as a hard link.
      if (FollowLinks(input, final_path) &&
          OwnFileNamed(final_path, working_directory_known, working_directory) == kToolFiles[own])
        continue;
      snprintf(text, kRefusalTextSize, "%s is the same file as the input %s; nothing written",
               kToolFiles[own], input);
      return true;
    }
  }
  text[0] = '\0';
  return false;
}

bool IsPlannedInput(const RunPlan& plan, const char* path) {
  FileIdentity identity;
  // The path is identified at the time of the call, while the inputs keep the identities
  // LearnInputs found. A path that cannot be identified is no input.
  return IdentifyFile(path, &identity) && IsInputIdentity(plan, identity);
}
