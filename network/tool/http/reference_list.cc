#include "http/reference_list.h"

#include <stdio.h>
#include <string.h>

#include "http/file_error.h"
#include "io/stream_io.h"

namespace {

// The list was written by DOS editors: this byte ends it, and anything a tool
// appended behind it was never part of the list.
const int kEndOfTextFile = 0x1A;

// The white space of a C "%s" conversion, fixed here so that the locale and the
// host's text mode never change how a list splits into words.
bool IsListWhiteSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips white space.  Returns the first other byte, or EOF at the end of the
// list or at a Ctrl-Z, which stays in the stream.
int SkipListWhiteSpace(FILE* stream) {
  int c;
  do {
    c = getc(stream);
  } while (c != EOF && IsListWhiteSpace(c));
  if (c == kEndOfTextFile) {
    ungetc(c, stream);
    return EOF;
  }
  return c;
}

// One field of a record: where its word goes and what it is called in messages.
struct Field {
  char* buffer;
  size_t size;
  const char* subject;
};

// Names how many words a cut-short record got: from one to one less than a
// whole record.
const char* Ordinal(size_t words_read) {
  static const char* const kOrdinals[kRecordFieldCount - 1] = {"1st", "2nd", "3rd", "4th", "5th"};
  return kOrdinals[words_read - 1];
}

// Reads a word as ReadWord does; when start is not NULL, sets *start to the
// offset of its first byte.
WordResult ReadWordAt(FILE* stream, char* buffer, size_t size, long* start) {
  buffer[0] = '\0';
  int c = SkipListWhiteSpace(stream);
  if (c == EOF)
    return kWordEnd;
  if (start != NULL)
    *start = ftell(stream) - 1;
  size_t length = 0;
  bool too_long = false;
  while (c != EOF && !IsListWhiteSpace(c)) {
    if (c == kEndOfTextFile) {
      ungetc(c, stream);
      break;
    }
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    } else {
      too_long = true;
    }
    c = getc(stream);
  }
  buffer[length] = '\0';
  return too_long ? kWordTooLong : kWordRead;
}

// Reads a record as ReadRecord does, filling places when it is not NULL.
RecordResult ReadRecordAt(FILE* fp_ref, ReferenceRecord* record, char problem[kProblemTextSize],
                          WordPlace* places) {
  const Field fields[kRecordFieldCount] = {
      {record->fname_src, sizeof record->fname_src, "page name"},
      {record->fname_real, sizeof record->fname_real, "read file name"},
      {record->compress_flag, sizeof record->compress_flag, "compress flag"},
      {record->decompress_flag, sizeof record->decompress_flag, "decompress flag"},
      {record->fname_dst, sizeof record->fname_dst, "C file name"},
      {record->array_name, sizeof record->array_name, "array name"},
  };
  // Fields the list ends before must not keep an earlier record's words.
  memset(record, 0, sizeof *record);
  problem[0] = '\0';
  if (places != NULL) {
    for (size_t i = 0; i < kRecordFieldCount; ++i)
      places[i] = WordPlace{-1, false};
  }
  for (size_t i = 0; i < kRecordFieldCount; ++i) {
    long start = -1;
    // Only a caller that asks pays for taking the position of every word.
    WordResult result =
        ReadWordAt(fp_ref, fields[i].buffer, fields[i].size, places != NULL ? &start : NULL);
    if (result == kWordEnd) {
      if (i == 0)
        return kNoMoreRecords;
      if (problem[0] == '\0') {
        snprintf(problem, kProblemTextSize, "the list ends after its %s word", Ordinal(i));
      }
      return kRecordInvalid;
    }
    if (places != NULL)
      places[i] = WordPlace{start, result == kWordTooLong};
    if (result == kWordTooLong && problem[0] == '\0') {
      snprintf(problem, kProblemTextSize, "its %s is longer than %u characters", fields[i].subject,
               static_cast<unsigned int>(fields[i].size - 1));
    }
  }
  return problem[0] == '\0' ? kRecordRead : kRecordInvalid;
}

}  // namespace

WordResult ReadWord(FILE* stream, char* buffer, size_t size) {
  return ReadWordAt(stream, buffer, size, NULL);
}

FILE* OpenReferenceList(const char* path) {
  return OpenExistingForUpdate(path);
}

RecordResult ReadRecord(FILE* fp_ref, ReferenceRecord* record, char problem[kProblemTextSize]) {
  return ReadRecordAt(fp_ref, record, problem, NULL);
}

RecordResult ReadPlacedRecord(FILE* fp_ref, ReferenceRecord* record,
                              char problem[kProblemTextSize],
                              WordPlace places[kRecordFieldCount]) {
  return ReadRecordAt(fp_ref, record, problem, places);
}

bool RewindReferenceList(FILE* fp_ref) {
  // Positioning also drops a Ctrl-Z pushed back by the last pass.
  if (fseek(fp_ref, 0, SEEK_SET) != 0) {
    PrintFileError(kFileRewound, "reference");
    return false;
  }
  clearerr(fp_ref);
  return true;
}

int16_t FlagValue(const char* word) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
  while (IsListWhiteSpace(*p))
    ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  // Unsigned arithmetic wraps, and a wrap modulo 2^64 keeps the low 16 bits of
  // the exact value, so a run of digits of any length gives the 16 bits the
  // image's flag field holds, where atol's long would overflow first.
  uint64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10 + static_cast<uint64_t>(*p - '0');
  if (negative)
    value = 0 - value;
  const uint32_t kLow16Bits = 0xFFFF;
  const int32_t kSignBit16 = 0x8000;
  const int32_t kRange16 = 0x10000;
  int32_t low = static_cast<int32_t>(value & kLow16Bits);
  return static_cast<int16_t>(low >= kSignBit16 ? low - kRange16 : low);
}
