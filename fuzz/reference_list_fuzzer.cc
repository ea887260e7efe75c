// Fuzzes the reference list reader: the input is the list.  Each of three
// passes over it, rewound in between, must yield exactly the records that an
// independent split of the input into words gives, every field cut to its
// buffer and NUL-terminated within it, and FlagValue must agree with atol's
// rule on every field.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "http/reference_list.h"
#include "list_words.h"
#include "scratch_files.h"

namespace {

const int kPasses = 3;
const size_t kFieldsPerRecord = 6;

// What every record buffer holds before a read: a field the reader leaves
// without its NUL, or unfilled, shows as these bytes.
const unsigned char kUnreadFill = 0xA5;

// A flag longer than this many characters could overflow atol's long.
const size_t kLongestAtolCrossCheck = 18;

// What FlagValue must give for word: atol's reading of it, computed modulo
// 2^16 from the start, so that any number of digits can be checked.
int16_t ExpectedFlag(const char* word) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
  while (IsListSeparator(*p))
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  const uint32_t kModulus = 0x10000;
  uint32_t low = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    low = (low * 10 + static_cast<uint32_t>(*p - '0')) % kModulus;
  if (negative)
    low = (kModulus - low) % kModulus;
  return static_cast<int16_t>(static_cast<uint16_t>(low));
}

void CheckFlag(const char* word) {
  int16_t value = FlagValue(word);
  FUZZ_CHECK(value == ExpectedFlag(word));
  if (strlen(word) <= kLongestAtolCrossCheck) {
    long exact = atol(word);
    FUZZ_CHECK(value == static_cast<int16_t>(static_cast<uint16_t>(exact & 0xFFFF)));
  }
}

// Checks one field against the word it should hold (NULL: none was left).
// Returns true when the word fitted.
bool CheckField(const char* buffer, size_t size, const std::string* word) {
  if (word == NULL) {
    FUZZ_CHECK(buffer[0] == '\0');
    return true;
  }
  size_t kept = word->size() < size - 1 ? word->size() : size - 1;
  FUZZ_CHECK(memcmp(buffer, word->data(), kept) == 0);
  FUZZ_CHECK(buffer[kept] == '\0');
  return kept == word->size();
}

// Checks the record read at words[first] and the result the reader gave.
void CheckRecord(RecordResult result, const ReferenceRecord& record, const char* problem,
                 const std::vector<std::string>& words, size_t first) {
  const char* const buffers[kFieldsPerRecord] = {record.fname_src,     record.fname_real,
                                                 record.compress_flag, record.decompress_flag,
                                                 record.fname_dst,     record.array_name};
  const size_t sizes[kFieldsPerRecord] = {
      sizeof record.fname_src,       sizeof record.fname_real, sizeof record.compress_flag,
      sizeof record.decompress_flag, sizeof record.fname_dst,  sizeof record.array_name};
  bool valid = true;
  for (size_t i = 0; i < kFieldsPerRecord; ++i) {
    const std::string* word = first + i < words.size() ? &words[first + i] : NULL;
    valid = CheckField(buffers[i], sizes[i], word) && valid;
    valid = valid && word != NULL;
    CheckFlag(buffers[i]);
  }
  FUZZ_CHECK(result == (valid ? kRecordRead : kRecordInvalid));
  FUZZ_CHECK(memchr(problem, '\0', kProblemTextSize) != NULL);
  FUZZ_CHECK((problem[0] == '\0') == valid);
}

// Reads one pass to its end and checks every record.
void CheckPass(FILE* fp_ref, const std::vector<std::string>& words) {
  size_t first = 0;
  for (;;) {
    ReferenceRecord record;
    char problem[kProblemTextSize];
    memset(&record, kUnreadFill, sizeof record);
    memset(problem, kUnreadFill, sizeof problem);
    RecordResult result = ReadRecord(fp_ref, &record, problem);
    if (result == kNoMoreRecords)
      break;
    FUZZ_CHECK(first < words.size());
    CheckRecord(result, record, problem, words, first);
    first += kFieldsPerRecord;
  }
  FUZZ_CHECK(first >= words.size());
  // The end stays the end, also when it was a Ctrl-Z.
  ReferenceRecord record;
  char problem[kProblemTextSize];
  FUZZ_CHECK(ReadRecord(fp_ref, &record, problem) == kNoMoreRecords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string list_path = CreateScratchDir("reference_list_fuzzer", 0) + "/list.ref";
  std::string text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(WriteWholeFile(list_path, text));

  // FlagValue must also read a word with leading white space as atol does.
  CheckFlag(text.c_str());

  std::vector<std::string> words = SplitListWords(data, size);
  FILE* fp_ref = OpenReferenceList(list_path.c_str());
  FUZZ_CHECK(fp_ref != NULL);
  for (int pass = 0; pass < kPasses; ++pass) {
    if (pass > 0)
      FUZZ_CHECK(RewindReferenceList(fp_ref));
    CheckPass(fp_ref, words);
  }
  fclose(fp_ref);
  return 0;
}
