#include "http/run_plan.h"

#include <stdlib.h>
#include <string.h>

#include "http/c_identifiers.h"
#include "io/path.h"
#include "io/replacement.h"

namespace {

// What refused a record; its text is RecordRefusal's.
enum RefusalReason {
  kNoRefusal,
  kInvalidWords,  // detail: the pool offset of the reader's problem
  kOneDash,       // only one of C file and array name is "-"
  kSourceToolFile,
  kCFileInput,
  kCFileToolFile,
  kBadPageName,
  kBadCFileName,
  kBadArrayName,
  kSameCFile,           // detail: the earlier record's number
  kSameArrayName,       // the array name is an earlier record's array name
  kSameLengthMacro,     // the length macro is an earlier record's macro
  kArrayIsLengthMacro,  // the array name is an earlier record's macro
  kLengthMacroIsArray,  // the length macro is an earlier record's array name
};

// A record's C file may not be removed when it fails: it is an input, one of
// the tool's own files, or an earlier record's C file.
const uint8_t kCFileKept = 1;

// An input of the run: the list (record kListInput) or a record's source.
struct Input {
  FileIdentity identity;
  uint32_t record;
};
const uint32_t kListInput = UINT32_MAX;

const size_t kInitialCapacity = 64;

bool ReportNoMemory() {
  printf("<ERROR> out of memory while the reference list is read!!!\n");
  return false;
}

// Makes room for one more item in an array that doubles as it grows.
// Returns false when memory runs out.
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

// Adds text and its NUL to the pool.  Returns false when memory runs out or
// the pool would pass what its 32-bit offsets reach.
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

const char* Word(const RunPlan& plan, const PlannedRecord& record, RecordField field) {
  return plan.pool + record.word[field];
}

bool IsDash(const char* word) {
  return strcmp(word, kImageOnlyWord) == 0;
}

void Refuse(PlannedRecord* record, RecordVerdict verdict, RefusalReason reason, RecordField field) {
  record->verdict = static_cast<uint8_t>(verdict);
  record->reason = static_cast<uint8_t>(reason);
  record->field = static_cast<uint8_t>(field);
}

// Keeps one record as read: its words in the pool, its kind and the verdict
// the words alone give.
bool AddRecord(RunPlan* plan, const ReferenceRecord& read, RecordResult result, const char* problem,
               const WordPlace places[kRecordFieldCount]) {
  if (!Reserve(reinterpret_cast<void**>(&plan->records), sizeof *plan->records, plan->record_count,
               &plan->record_capacity))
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
  }
  record->c_file_path = record->word[kCFileField];
  const bool c_file_dash = IsDash(read.fname_dst);
  const bool array_dash = IsDash(read.array_name);
  if (result != kRecordRead) {
    record->kind = kSkippedRecord;
    RecordField field = kPageNameField;
    for (size_t i = kRecordFieldCount; i-- > 0;) {
      if (places[i].too_long) {
        field = static_cast<RecordField>(i);
        record->too_long |= static_cast<uint8_t>(1u << i);
      }
    }
    Refuse(record, kVerdictInvalid, kInvalidWords, field);
    if (!AddToPool(plan, problem, &record->detail))
      return false;
  } else if (c_file_dash != array_dash) {
    record->kind = kSkippedRecord;
    Refuse(record, kVerdictInvalid, kOneDash, c_file_dash ? kArrayNameField : kCFileField);
  } else {
    record->kind = c_file_dash ? kImageOnlyRecord : kCompiledRecord;
    record->verdict = kVerdictSound;
  }
  ++plan->record_count;
  return true;
}

bool AddInput(RunPlan* plan, const FileIdentity& identity, uint32_t record) {
  if (!Reserve(&plan->inputs, sizeof(Input), plan->input_count, &plan->input_capacity))
    return false;
  Input* inputs = static_cast<Input*>(plan->inputs);
  inputs[plan->input_count++] = Input{identity, record};
  return true;
}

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
  return first->record < second->record ? -1 : first->record > second->record ? 1 : 0;
}

// The first input of identity, or the end of the inputs: a binary search.
size_t FirstInputOf(const RunPlan& plan, const FileIdentity& identity) {
  const Input* inputs = static_cast<const Input*>(plan.inputs);
  size_t low = 0;
  size_t high = plan.input_count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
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

// The identity of the directories that C files lie in, asked once for a run
// of records in one directory.
struct DirectoryCache {
  char directory[kPathBufferSize];
  bool exists;
  FileIdentity identity;
};

bool IdentifyDirectoryOf(const char* path, DirectoryCache* cache) {
  char directory[kPathBufferSize];
  DirectoryOf(path, directory);
  if (strcmp(directory, cache->directory) != 0) {
    strcpy(cache->directory, directory);
    cache->exists = IdentifyFile(directory, &cache->identity);
  }
  return cache->exists;
}

// What one C file is, for the checks that compare C files.
struct CFileKey {
  uint8_t exists;     // the file is there: identity is its own
  uint8_t has_entry;  // it is not, but its directory is: identity is the directory's
  FileIdentity identity;
  uint32_t entry;  // pool offset of the last component of its resolved name
  uint32_t record;
};

// The plan whose keys or symbols are being sorted: qsort takes no context.
const RunPlan* sorting_plan = NULL;

int CompareEntryNames(const char* a, const char* b) {
#ifdef _WIN32
  return _stricmp(a, b);
#else
  return strcmp(a, b);
#endif
}

// Orders C file keys by the file they stand for, then by record.
int CompareCFiles(const CFileKey& first, const CFileKey& second) {
  if (first.exists != second.exists)
    return first.exists < second.exists ? -1 : 1;
  int order = CompareIdentities(first.identity, second.identity);
  if (order == 0 && !first.exists)
    order = CompareEntryNames(sorting_plan->pool + first.entry, sorting_plan->pool + second.entry);
  return order;
}

int CompareCFileKeys(const void* a, const void* b) {
  const CFileKey* first = static_cast<const CFileKey*>(a);
  const CFileKey* second = static_cast<const CFileKey*>(b);
  const int order = CompareCFiles(*first, *second);
  if (order != 0)
    return order;
  return first->record < second->record ? -1 : first->record > second->record ? 1 : 0;
}

// Which of the tool's own files a C file is, as the plan resolved it: the
// same file as one that exists, or the same name in the working directory.
const char* ToolFileOfCFile(const RunPlan& plan, const CFileKey& key, bool working_directory_known,
                            const FileIdentity& working_directory) {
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
  if (CompareEntryNames(a + a_prefix, b + b_prefix) != 0)
    return false;
  char a_directory[kPathBufferSize];
  char b_directory[kPathBufferSize];
  DirectoryOf(a, a_directory);
  DirectoryOf(b, b_directory);
  FileIdentity first;
  FileIdentity second;
  return IdentifyFile(a_directory, &first) && IdentifyFile(b_directory, &second) &&
         SameFile(first, second);
}

// Where the tool's own files that are links end: the run writes there.  A
// source that ends there too is one of the tool's own files, even while
// that file is not there yet.
const size_t kOwnFileCount = sizeof(ToolFileIdentities::exists) / sizeof(bool);

struct OwnLinks {
  char final_path[kOwnFileCount][kPathBufferSize];
  bool linked[kOwnFileCount];
  bool any;
};

void FollowOwnLinks(OwnLinks* links) {
  links->any = false;
  for (size_t i = 0; i < kToolFileCount; ++i) {
    links->linked[i] = FollowLinks(kToolFiles[i], links->final_path[i]) &&
                       strcmp(links->final_path[i], kToolFiles[i]) != 0;
    links->any = links->any || links->linked[i];
  }
}

const char* OwnLinkEndedAt(const OwnLinks& links, const char* path) {
  char final_path[kPathBufferSize];
  if (!links.any || !FollowLinks(path, final_path))
    return NULL;
  for (size_t i = 0; i < kToolFileCount; ++i) {
    if (links.linked[i] && SameEntry(final_path, links.final_path[i]))
      return kToolFiles[i];
  }
  return NULL;
}

// A symbol a compiled record defines: its array name, or its length macro.
struct Symbol {
  uint32_t record;
  uint8_t is_macro;
};

// What the verdicts on the records are taken with: what the checks compare
// names with, and the C files and symbols gathered for the repeats.
struct Judging {
  bool working_directory_known;
  FileIdentity working_directory;
  DirectoryCache directories;
  OwnLinks own_links;
  CFileKey* keys;
  size_t key_count;
  Symbol* symbols;
  size_t symbol_count;
};

// Returns which of the tool's own files source is, or NULL: one it names,
// even through a link to nothing yet, which the run itself would fill; the
// same file as one that exists; or where a link of one ends.
const char* SourceToolFile(const RunPlan& plan, const Judging& judging, const char* source) {
  const char* own =
      OwnFileNamed(source, judging.working_directory_known, judging.working_directory);
  if (own == NULL) {
    FileIdentity identity;
    const bool exists = IdentifyFile(source, &identity);
    own = ToolFileOfIdentified(source, exists ? &identity : NULL, plan.tool_files);
  }
  return own != NULL ? own : OwnLinkEndedAt(judging.own_links, source);
}

// Resolves the C file of a compiled record once: its links followed (the
// name kept in the pool where it differs), what it is as a file, and whether
// it is an input or one of the tool's own files (by its word as by its
// resolved name: a link at an own name to nothing yet is one).  Returns false
// when memory runs out.
bool ResolveCFile(RunPlan* plan, size_t index, Judging* judging, CFileKey* key) {
  char final_path[kPathBufferSize];
  const char* word = Word(*plan, plan->records[index], kCFileField);
  // Its identity is compared below, once its links are followed.
  const bool own_name =
      OwnFileNamed(word, judging->working_directory_known, judging->working_directory) != NULL ||
      OwnLinkEndedAt(judging->own_links, word) != NULL;
  if (FollowLinks(word, final_path) && strcmp(final_path, word) != 0 &&
      !AddToPool(plan, final_path, &plan->records[index].c_file_path))
    return false;
  PlannedRecord* record = &plan->records[index];
  const char* path = plan->pool + record->c_file_path;
  key->record = static_cast<uint32_t>(index);
  key->identity = FileIdentity{0, 0};
  key->exists = IdentifyFile(path, &key->identity) ? 1 : 0;
  key->has_entry = 0;
  key->entry = record->c_file_path + static_cast<uint32_t>(DirectoryPrefixLength(path));
  if (!key->exists && IdentifyDirectoryOf(path, &judging->directories)) {
    key->identity = judging->directories.identity;
    key->has_entry = 1;
  }
  if (record->verdict != kVerdictSound)
    return true;
  if (key->exists && IsInputIdentity(*plan, key->identity)) {
    Refuse(record, kVerdictCFileRefused, kCFileInput, kCFileField);
    record->flags |= kCFileKept;
  } else if (own_name || ToolFileOfCFile(*plan, *key, judging->working_directory_known,
                                         judging->working_directory) != NULL) {
    Refuse(record, kVerdictCFileRefused, kCFileToolFile, kCFileField);
    record->flags |= kCFileKept;
  }
  return true;
}

// Checks the names of a compiled record that the compiler and hp_file.h must
// take.
void CheckNames(const RunPlan& plan, PlannedRecord* record) {
  if (record->verdict != kVerdictSound)
    return;
  char text[kRefusalTextSize];
  const char* page = Word(plan, *record, kPageNameField);
  if (PageNameRefusal(page, text)) {
    Refuse(record, kVerdictCFileRefused, kBadPageName, kPageNameField);
  } else if (CFileNameRefusal(page, Word(plan, *record, kCFileField), text)) {
    Refuse(record, kVerdictCFileRefused, kBadCFileName, kCFileField);
  } else if (ArrayNameRefusal(page, Word(plan, *record, kArrayNameField), text)) {
    Refuse(record, kVerdictCFileRefused, kBadArrayName, kArrayNameField);
  }
}

// Refuses every later record whose C file is the same file as an earlier
// one's: keys sorted, the first of each run of equal keys the earliest.
void RefuseSameCFiles(RunPlan* plan, CFileKey* keys, size_t count) {
  sorting_plan = plan;
  qsort(keys, count, sizeof *keys, CompareCFileKeys);
  size_t first = 0;
  for (size_t i = 1; i < count; ++i) {
    // A name in a directory that is not there is no file to compare.
    const bool comparable = keys[first].exists || keys[first].has_entry;
    if (!comparable || CompareCFiles(keys[i], keys[first]) != 0) {
      first = i;
      continue;
    }
    PlannedRecord* record = &plan->records[keys[i].record];
    // An earlier record's C file is never removed for a later one.
    record->flags |= kCFileKept;
    if (record->verdict == kVerdictSound) {
      Refuse(record, kVerdictCFileRefused, kSameCFile, kCFileField);
      record->detail = keys[first].record + 1;
    }
  }
  sorting_plan = NULL;
}

const char kMacroSuffix[] = "_LEN";
const size_t kMacroSuffixLength = sizeof kMacroSuffix - 1;

// The byte at position i of a symbol, or 0 behind its end; a macro is the
// array name with its ASCII letters upper-cased, then "_LEN".
int SymbolByte(const char* array, size_t length, bool is_macro, size_t i) {
  if (i < length) {
    const unsigned char c = static_cast<unsigned char>(array[i]);
    return is_macro && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  }
  if (is_macro && i < length + kMacroSuffixLength)
    return static_cast<unsigned char>(kMacroSuffix[i - length]);
  return 0;
}

int CompareSymbolTexts(const Symbol& a, const Symbol& b) {
  const char* first = sorting_plan->pool + sorting_plan->records[a.record].word[kArrayNameField];
  const char* second = sorting_plan->pool + sorting_plan->records[b.record].word[kArrayNameField];
  const size_t first_length = strlen(first);
  const size_t second_length = strlen(second);
  for (size_t i = 0;; ++i) {
    const int x = SymbolByte(first, first_length, a.is_macro != 0, i);
    const int y = SymbolByte(second, second_length, b.is_macro != 0, i);
    if (x != y)
      return x < y ? -1 : 1;
    if (x == 0)
      return 0;
  }
}

int CompareSymbols(const void* a, const void* b) {
  const Symbol* first = static_cast<const Symbol*>(a);
  const Symbol* second = static_cast<const Symbol*>(b);
  const int order = CompareSymbolTexts(*first, *second);
  if (order != 0)
    return order;
  if (first->record != second->record)
    return first->record < second->record ? -1 : 1;
  return first->is_macro < second->is_macro ? -1 : first->is_macro > second->is_macro ? 1 : 0;
}

// Refuses every later record that defines an array or a macro an earlier
// record defines, naming the earliest.
void RefuseSameSymbols(RunPlan* plan, Symbol* symbols, size_t count) {
  sorting_plan = plan;
  qsort(symbols, count, sizeof *symbols, CompareSymbols);
  size_t first = 0;
  for (size_t i = 1; i < count; ++i) {
    if (CompareSymbolTexts(symbols[i], symbols[first]) != 0) {
      first = i;
      continue;
    }
    if (symbols[i].record == symbols[first].record)
      continue;
    PlannedRecord* record = &plan->records[symbols[i].record];
    const uint32_t earlier = symbols[first].record + 1;
    // Of several repeats, the earliest record is named, and for one record
    // its array name before its macro.
    const bool repeat = record->verdict == kVerdictCFileRefused && record->reason >= kSameArrayName;
    const bool by_macro =
        record->reason == kSameLengthMacro || record->reason == kLengthMacroIsArray;
    const bool nearer = repeat && (earlier < record->detail ||
                                   (earlier == record->detail && by_macro && !symbols[i].is_macro));
    if (record->verdict != kVerdictSound && !nearer)
      continue;
    RefusalReason reason;
    if (symbols[i].is_macro) {
      reason = symbols[first].is_macro ? kSameLengthMacro : kLengthMacroIsArray;
    } else {
      reason = symbols[first].is_macro ? kArrayIsLengthMacro : kSameArrayName;
    }
    Refuse(record, kVerdictCFileRefused, reason, kArrayNameField);
    record->detail = earlier;
  }
  sorting_plan = NULL;
}

// Names the page, its source and the failed-records count's word for a
// record, for the texts of refusals.
void FormatSkipped(const RunPlan& plan, size_t index, const PlannedRecord& record,
                   const char* problem, char text[kRefusalTextSize]) {
  snprintf(text, kRefusalTextSize, "reference record %u (%s) skipped: %s",
           static_cast<unsigned int>(index + 1), Word(plan, record, kPageNameField), problem);
}

void UpperCaseInto(const char* word, char* out, size_t size) {
  size_t i = 0;
  for (; word[i] != '\0' && i + 1 < size; ++i)
    out[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
  out[i] = '\0';
}

// Finds what in name breaks a C string or comment: a '"', a backslash when
// backslash_breaks, a control byte or "*/".  Returns a text naming it, or
// NULL.
const char* BreakingByte(const char* name, bool backslash_breaks, char what[32], int* kind) {
  for (const char* c = name; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"') {
      *kind = 0;
      return "'\"'";
    }
    if (backslash_breaks && byte == '\\') {
      *kind = 1;
      return "'\\'";
    }
    if (byte < 0x20 || byte == 0x7F) {
      snprintf(what, 32, "control byte 0x%02X", byte);
      *kind = 2;
      return what;
    }
    if (byte == '*' && c[1] == '/') {
      *kind = 3;
      return "*/";
    }
  }
  return NULL;
}

// Reads every record of the list open in fp_ref into plan.  Returns false
// when memory runs out.
bool ReadRecords(FILE* fp_ref, RunPlan* plan) {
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

// Learns the list open in fp_ref and every source that exists as the run's
// inputs, sorted, so that every later check of a name against them is a
// binary search.  Returns false when memory runs out.
bool LearnInputs(FILE* fp_ref, RunPlan* plan) {
  FileIdentity list;
  if (IdentifyStream(fp_ref, &list) && !AddInput(plan, list, kListInput))
    return false;
  for (size_t i = 0; i < plan->record_count; ++i) {
    const PlannedRecord& record = plan->records[i];
    FileIdentity source;
    if (record.kind != kSkippedRecord && IdentifyFile(Word(*plan, record, kSourceField), &source) &&
        !AddInput(plan, source, static_cast<uint32_t>(i)))
      return false;
  }
  qsort(plan->inputs, plan->input_count, sizeof(Input), CompareInputs);
  return true;
}

// Takes the verdict the record's own files and names give, and gathers its C
// file and symbols for the repeats.  Returns false when memory runs out.
bool JudgeRecord(RunPlan* plan, size_t index, Judging* judging) {
  if (plan->records[index].kind == kSkippedRecord)
    return true;
  const char* own =
      SourceToolFile(*plan, *judging, Word(*plan, plan->records[index], kSourceField));
  const bool compiled = plan->records[index].kind == kCompiledRecord;
  if (compiled) {
    if (!ResolveCFile(plan, index, judging, &judging->keys[judging->key_count]))
      return false;
    ++judging->key_count;
    // Its row names its array and macro, written or not.
    judging->symbols[judging->symbol_count++] = Symbol{static_cast<uint32_t>(index), 0};
    judging->symbols[judging->symbol_count++] = Symbol{static_cast<uint32_t>(index), 1};
  }
  PlannedRecord* record = &plan->records[index];
  if (own != NULL) {
    // Its C file is not written; another of its name goes unless it must stay.
    Refuse(record, kVerdictSourceIsToolFile, kSourceToolFile, kSourceField);
  } else if (compiled) {
    CheckNames(*plan, record);
  }
  return true;
}

// Takes the verdict on every record.  Returns false when memory runs out.
bool JudgeRecords(RunPlan* plan) {
  size_t compiled = 0;
  for (size_t i = 0; i < plan->record_count; ++i)
    compiled += plan->records[i].kind == kCompiledRecord ? 1 : 0;
  Judging* judging = static_cast<Judging*>(malloc(sizeof(Judging)));
  if (judging == NULL)
    return false;
  judging->working_directory = FileIdentity{0, 0};
  judging->working_directory_known = IdentifyFile(".", &judging->working_directory);
  judging->directories.directory[0] = '\0';
  judging->directories.exists = false;
  FollowOwnLinks(&judging->own_links);
  judging->keys = static_cast<CFileKey*>(malloc((compiled + 1) * sizeof(CFileKey)));
  judging->symbols = static_cast<Symbol*>(malloc((2 * compiled + 1) * sizeof(Symbol)));
  judging->key_count = judging->symbol_count = 0;
  bool judged = judging->keys != NULL && judging->symbols != NULL;
  for (size_t i = 0; judged && i < plan->record_count; ++i)
    judged = JudgeRecord(plan, i, judging);
  if (judged) {
    RefuseSameCFiles(plan, judging->keys, judging->key_count);
    RefuseSameSymbols(plan, judging->symbols, judging->symbol_count);
  }
  free(judging->keys);
  free(judging->symbols);
  free(judging);
  return judged;
}

}  // namespace

bool GivesImageEntry(const PlannedRecord& record) {
  return record.kind != kSkippedRecord && record.verdict != kVerdictSourceIsToolFile;
}

bool GivesHeaderRow(const PlannedRecord& record) {
  return record.kind == kCompiledRecord;
}

bool KeepsCFileOnFailure(const PlannedRecord& record) {
  return (record.flags & kCFileKept) != 0;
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

bool MakeRunPlan(FILE* fp_ref, RunPlan* plan) {
  IdentifyToolFiles(&plan->tool_files);
  if (!ReadRecords(fp_ref, plan) || !LearnInputs(fp_ref, plan) || !JudgeRecords(plan))
    return ReportNoMemory();
  return true;
}

const char* PlannedWord(const RunPlan& plan, size_t index, RecordField field) {
  return Word(plan, plan.records[index], field);
}

const char* PlannedCFilePath(const RunPlan& plan, size_t index) {
  return plan.pool + plan.records[index].c_file_path;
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
    snprintf(fields[i], sizes[i], "%s", Word(plan, planned, static_cast<RecordField>(i)));
}

bool RecordRefusal(const RunPlan& plan, size_t index, char text[kRefusalTextSize]) {
  const PlannedRecord& record = plan.records[index];
  const char* page = Word(plan, record, kPageNameField);
  const char* c_file = Word(plan, record, kCFileField);
  const char* array = Word(plan, record, kArrayNameField);
  char macro[kArrayNameBufferSize];
  UpperCaseInto(array, macro, sizeof macro);
  const unsigned int earlier = record.detail;
  switch (static_cast<RefusalReason>(record.reason)) {
    case kNoRefusal:
      text[0] = '\0';
      return false;
    case kInvalidWords:
      FormatSkipped(plan, index, record, plan.pool + record.detail, text);
      break;
    case kOneDash:
      FormatSkipped(plan, index, record,
                    IsDash(c_file) ? "its C file name is - but its array name is not, and a page "
                                     "of the image only has - for both"
                                   : "its array name is - but its C file name is not, and a page "
                                     "of the image only has - for both",
                    text);
      break;
    case kSourceToolFile:
      snprintf(text, kRefusalTextSize, "source %s is one of the tool's own files",
               Word(plan, record, kSourceField));
      break;
    case kCFileInput:
      snprintf(text, kRefusalTextSize, "destination %s would overwrite an input of this run",
               c_file);
      break;
    case kCFileToolFile:
      snprintf(text, kRefusalTextSize, "destination %s would overwrite one of the tool's own files",
               c_file);
      break;
    case kBadPageName:
      PageNameRefusal(page, text);
      break;
    case kBadCFileName:
      CFileNameRefusal(page, c_file, text);
      break;
    case kBadArrayName:
      ArrayNameRefusal(page, array, text);
      break;
    case kSameCFile:
      snprintf(text, kRefusalTextSize,
               "page %s: C file %s is the same file as the C file %s of record %u", page, c_file,
               Word(plan, plan.records[earlier - 1], kCFileField), earlier);
      break;
    case kSameArrayName:
      snprintf(text, kRefusalTextSize, "page %s: array name %s is also the array name of record %u",
               page, array, earlier);
      break;
    case kSameLengthMacro:
      snprintf(text, kRefusalTextSize,
               "page %s: length macro %s_LEN of array name %s is also that of record %u", page,
               macro, array, earlier);
      break;
    case kArrayIsLengthMacro:
      snprintf(text, kRefusalTextSize, "page %s: array name %s is the length macro of record %u",
               page, array, earlier);
      break;
    case kLengthMacroIsArray:
      snprintf(text, kRefusalTextSize,
               "page %s: length macro %s_LEN of array name %s is the array name of record %u", page,
               macro, array, earlier);
      break;
  }
  return true;
}

bool OwnFileIsInput(const RunPlan& plan, const char* list_path, char text[kRefusalTextSize]) {
  const Input* inputs = static_cast<const Input*>(plan.inputs);
  FileIdentity working_directory;
  const bool working_directory_known = IdentifyFile(".", &working_directory);
  for (size_t own = 0; own < kToolFileCount; ++own) {
    if (!plan.tool_files.exists[own])
      continue;
    const FileIdentity& identity = plan.tool_files.identity[own];
    for (size_t at = FirstInputOf(plan, identity);
         at < plan.input_count && SameFile(inputs[at].identity, identity); ++at) {
      const char* input = inputs[at].record == kListInput
                              ? list_path
                              : Word(plan, plan.records[inputs[at].record], kSourceField);
      // An input that, its links followed, is the entry of the tool's own
      // file itself is refused by its record's verdict.
      char final_path[kPathBufferSize];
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
  return IdentifyFile(path, &identity) && IsInputIdentity(plan, identity);
}

bool PageNameRefusal(const char* page_name, char text[kRefusalTextSize]) {
  static const char* const kWhy[] = {
      "would end its string in hp_file.h", "would start an escape in its string in hp_file.h",
      "its string in hp_file.h and the banner of its C file cannot hold",
      "would end the banner comment of its C file"};
  char what[32];
  int kind = 0;
  const char* breaking = BreakingByte(page_name, true, what, &kind);
  if (breaking == NULL)
    return false;
  snprintf(text, kRefusalTextSize, "page %s: the page name holds %s, which %s", page_name, breaking,
           kWhy[kind]);
  return true;
}

bool CFileNameRefusal(const char* page_name, const char* c_file, char text[kRefusalTextSize]) {
  static const char* const kWhy[] = {"would end its #include in hp_file.h", "",
                                     "its #include in hp_file.h cannot hold",
                                     "would end the banner comment of the C file"};
  char what[32];
  int kind = 0;
  const char* breaking = BreakingByte(c_file, false, what, &kind);
  if (breaking == NULL)
    return false;
  snprintf(text, kRefusalTextSize, "page %s: C file name %s holds %s, which %s", page_name, c_file,
           breaking, kWhy[kind]);
  return true;
}

bool ArrayNameRefusal(const char* page_name, const char* array_name, char text[kRefusalTextSize]) {
  const ArrayNameProblem problem = ArrayNameProblemOf(array_name);
  if (problem == kArrayNameTaken)
    return false;
  snprintf(text, kRefusalTextSize, "page %s: array name %s %s", page_name, array_name,
           ArrayNameProblemText(problem));
  return true;
}

bool FarArrayRefusal(const char* page_name, const char* source, uint64_t size,
                     char text[kRefusalTextSize]) {
  if (size <= kFarArrayLargest)
    return false;
  snprintf(text, kRefusalTextSize,
           "page %s (source %s) is %llu bytes; a far array holds at most %u", page_name, source,
           static_cast<unsigned long long>(size), static_cast<unsigned int>(kFarArrayLargest));
  return true;
}
