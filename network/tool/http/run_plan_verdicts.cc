// The run plan's verdicts, its part of run_plan.h: on each record's words as
// read, then on its files and names, and on the records that repeat an
// earlier one's C file, array or length macro; and the plan made from the
// list, read, looked at as files and judged.
#include <stdlib.h>
#include <string.h>

#include "http/c_identifiers.h"
#include "http/run_plan.h"
#include "http/run_plan_files.h"
#include "http/run_plan_words.h"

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

bool IsDash(const char* word) {
  return strcmp(word, kImageOnlyWord) == 0;
}

void Refuse(PlannedRecord* record, RecordVerdict verdict, RefusalReason reason, RecordField field) {
  record->verdict = static_cast<uint8_t>(verdict);
  record->reason = static_cast<uint8_t>(reason);
  record->field = static_cast<uint8_t>(field);
}

// A symbol a compiled record defines: its array name, or its length macro.
struct Symbol {
  uint32_t record;
  uint8_t is_macro;
};

// What the verdicts on the records are taken with: what the checks compare
// names with, and the C files and symbols gathered for the repeats.
struct Judging {
  PlanSurroundings around;
  const SourceFound* sources;  // what LearnInputs found at each record's source
  CFileKey* keys;
  size_t key_count;
  Symbol* symbols;
  size_t symbol_count;
};

// The plan whose symbols are being sorted: qsort takes no context.
const RunPlan* sorting_plan = NULL;

// Refuses a compiled record whose C file would overwrite an input or one of
// the tool's own files; such a C file stays when the record fails.
void CheckCFile(const RunPlan& plan, const PlanSurroundings& around, const CFileKey& key,
                PlannedRecord* record) {
  if (record->verdict != kVerdictSound)
    return;
  switch (ClashOfCFile(plan, around, key)) {
    case kNoClash:
      return;
    case kClashWithInput:
      Refuse(record, kVerdictCFileRefused, kCFileInput, kCFileField);
      break;
    case kClashWithToolFile:
      Refuse(record, kVerdictCFileRefused, kCFileToolFile, kCFileField);
      break;
  }
  record->flags |= kCFileKept;
}

// Checks the names of a compiled record that the compiler and hp_file.h must
// take.
void CheckNames(const RunPlan& plan, PlannedRecord* record) {
  if (record->verdict != kVerdictSound)
    return;
  char text[kRefusalTextSize];
  const char* page = RecordWord(plan, *record, kPageNameField);
  if (PageNameRefusal(page, text)) {
    Refuse(record, kVerdictCFileRefused, kBadPageName, kPageNameField);
  } else if (CFileNameRefusal(page, RecordWord(plan, *record, kCFileField), text)) {
    Refuse(record, kVerdictCFileRefused, kBadCFileName, kCFileField);
  } else if (ArrayNameRefusal(page, RecordWord(plan, *record, kArrayNameField), text)) {
    Refuse(record, kVerdictCFileRefused, kBadArrayName, kArrayNameField);
  }
}

// Refuses every later record whose C file is the same file as an earlier
// one's: keys sorted, the first of each run of equal keys the earliest.
void RefuseSameCFiles(RunPlan* plan, CFileKey* keys, size_t count) {
  SortCFileKeys(*plan, keys, count);
  size_t first = 0;
  for (size_t i = 1; i < count; ++i) {
    // A name in a directory that is not there is no file to compare.
    const bool comparable = keys[first].exists || keys[first].has_entry;
    if (!comparable || CompareCFiles(*plan, keys[i], keys[first]) != 0) {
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
           static_cast<unsigned int>(index + 1), RecordWord(plan, record, kPageNameField), problem);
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

// Takes the verdict the record's own files and names give, and gathers its C
// file and symbols for the repeats.  Returns false when memory runs out.
bool JudgeRecord(RunPlan* plan, size_t index, Judging* judging) {
  if (plan->records[index].kind == kSkippedRecord)
    return true;
  const char* own =
      SourceToolFile(*plan, judging->around, RecordWord(*plan, plan->records[index], kSourceField),
                     judging->sources[index]);
  const bool compiled = plan->records[index].kind == kCompiledRecord;
  if (compiled) {
    CFileKey* key = &judging->keys[judging->key_count++];
    if (!ResolveCFile(plan, index, &judging->around, key))
      return false;
    CheckCFile(*plan, judging->around, *key, &plan->records[index]);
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

// The first field whose word was too long, where the refusal of a record
// the reader refused points; its page name when none was.
RecordField FirstTooLongField(const PlannedRecord& record) {
  for (size_t i = 0; i < kRecordFieldCount; ++i) {
    if ((record.too_long & (1u << i)) != 0)
      return static_cast<RecordField>(i);
  }
  return kPageNameField;
}

// Takes the verdict the words alone give on every record read: its kind, and
// whether it is skipped as invalid.
void JudgeWords(RunPlan* plan) {
  for (size_t i = 0; i < plan->record_count; ++i) {
    PlannedRecord* record = &plan->records[i];
    const bool c_file_dash = IsDash(RecordWord(*plan, *record, kCFileField));
    const bool array_dash = IsDash(RecordWord(*plan, *record, kArrayNameField));
    if ((record->flags & kWordsRefused) != 0) {
      record->kind = kSkippedRecord;
      Refuse(record, kVerdictInvalid, kInvalidWords, FirstTooLongField(*record));
    } else if (c_file_dash != array_dash) {
      record->kind = kSkippedRecord;
      Refuse(record, kVerdictInvalid, kOneDash, c_file_dash ? kArrayNameField : kCFileField);
    } else {
      record->kind = c_file_dash ? kImageOnlyRecord : kCompiledRecord;
      record->verdict = kVerdictSound;
    }
  }
}

// Takes the verdict on every record not skipped from its source, as sources
// says it was found, its C file and its names, then on the repeats among
// them.  Returns false when memory runs out.
bool JudgeRecords(RunPlan* plan, const SourceFound* sources) {
  size_t compiled = 0;
  for (size_t i = 0; i < plan->record_count; ++i)
    compiled += plan->records[i].kind == kCompiledRecord ? 1 : 0;
  Judging* judging = static_cast<Judging*>(malloc(sizeof(Judging)));
  if (judging == NULL)
    return false;
  LookAround(&judging->around);
  judging->sources = sources;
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

// Reads the list open in fp_ref into plan and takes every verdict.  Returns
// false when memory runs out.
bool ReadAndJudge(FILE* fp_ref, RunPlan* plan) {
  if (!ReadPlannedRecords(fp_ref, plan))
    return false;
  // The run's inputs are the sources of the records that the words keep.
  JudgeWords(plan);
  SourceFound* sources =
      static_cast<SourceFound*>(malloc((plan->record_count + 1) * sizeof(SourceFound)));
  const bool judged =
      sources != NULL && LearnInputs(fp_ref, plan, sources) && JudgeRecords(plan, sources);
  free(sources);
  return judged;
}

}  // namespace

bool MakeRunPlan(FILE* fp_ref, RunPlan* plan) {
  IdentifyToolFiles(&plan->tool_files);
  if (ReadAndJudge(fp_ref, plan))
    return true;
  printf("<ERROR> out of memory while the reference list is read!!!\n");
  return false;
}

bool GivesImageEntry(const PlannedRecord& record) {
  return record.kind != kSkippedRecord && record.verdict != kVerdictSourceIsToolFile;
}

bool GivesHeaderRow(const PlannedRecord& record) {
  return record.kind == kCompiledRecord;
}

bool KeepsCFileOnFailure(const PlannedRecord& record) {
  return (record.flags & kCFileKept) != 0;
}

bool CFileFound(const PlannedRecord& record) {
  return (record.flags & kCFileFound) != 0;
}

bool RecordRefusal(const RunPlan& plan, size_t index, char text[kRefusalTextSize]) {
  const PlannedRecord& record = plan.records[index];
  const char* page = RecordWord(plan, record, kPageNameField);
  const char* c_file = RecordWord(plan, record, kCFileField);
  const char* array = RecordWord(plan, record, kArrayNameField);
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
               RecordWord(plan, record, kSourceField));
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
               RecordWord(plan, plan.records[earlier - 1], kCFileField), earlier);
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
