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

// Takes the next byte of the list, keeping count of where it stands.
int NextByte(ListReader* reader) {
  const int c = getc(reader->stream);
  if (c == EOF)
    return c;
  ++reader->offset;
  if (c == '\r' || (c == '\n' && !reader->after_cr)) {
    ++reader->line;
    reader->line_start = reader->offset;
  } else if (c == '\n') {
    reader->line_start = reader->offset;
  }
  reader->after_cr = c == '\r';
  return c;
}

// Puts a Ctrl-Z back, so that every later read ends there too.
void PushBackEnd(ListReader* reader) {
  ungetc(kEndOfTextFile, reader->stream);
  --reader->offset;
}

// Skips white space.  Returns the first other byte, or EOF at the end of the
// list or at a Ctrl-Z, which stays in the stream.
int SkipListWhiteSpace(ListReader* reader) {
  int c;
  do {
    c = NextByte(reader);
  } while (c != EOF && IsListWhiteSpace(c));
  if (c == kEndOfTextFile) {
    PushBackEnd(reader);
    return EOF;
  }
  return c;
}

// What each field is called in messages, and the longest word it takes.
const char* const kFieldSubjects[kRecordFieldCount] = {
    "page name", "read file name", "compress flag", "decompress flag", "C file name", "array name"};
const size_t kFieldLongest[kRecordFieldCount] = {kPageNameLongest,  kSourceNameLongest,
                                                 kFlagLongest,      kFlagLongest,
                                                 kCFileNameLongest, kArrayNameLongest};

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

// Reads a word as ReadWord does; when place is not NULL, fills it with where
// the word starts.
WordResult ReadWordAt(ListReader* reader, char* buffer, size_t size, WordPlace* place) {
  buffer[0] = '\0';
  int c = SkipListWhiteSpace(reader);
  if (c == EOF)
    return kWordEnd;
  if (place != NULL) {
    place->start = reader->offset - 1;
    place->line = reader->line;
    place->column = static_cast<unsigned long>(reader->offset - reader->line_start);
  }
  size_t length = 0;
  bool too_long = false;
  while (c != EOF && !IsListWhiteSpace(c)) {
    if (c == kEndOfTextFile) {
      PushBackEnd(reader);
      break;
    }
    if (length + 1 < size) {
      buffer[length++] = static_cast<char>(c);
    } else {
      too_long = true;
    }
    c = NextByte(reader);
  }
  buffer[length] = '\0';
  return too_long ? kWordTooLong : kWordRead;
}

// Reads a record as ReadRecord does, filling places when it is not NULL.
RecordResult ReadRecordAt(ListReader* reader, ReferenceRecord* record,
                          char problem[kProblemTextSize], WordPlace* places) {
  const Field fields[kRecordFieldCount] = {
      {record->fname_src, sizeof record->fname_src, kFieldSubjects[0]},
      {record->fname_real, sizeof record->fname_real, kFieldSubjects[1]},
      {record->compress_flag, sizeof record->compress_flag, kFieldSubjects[2]},
      {record->decompress_flag, sizeof record->decompress_flag, kFieldSubjects[3]},
      {record->fname_dst, sizeof record->fname_dst, kFieldSubjects[4]},
      {record->array_name, sizeof record->array_name, kFieldSubjects[5]},
  };
  // Fields the list ends before must not keep an earlier record's words.
  memset(record, 0, sizeof *record);
  problem[0] = '\0';
  if (places != NULL) {
    for (size_t i = 0; i < kRecordFieldCount; ++i)
      places[i] = WordPlace{-1, false, 0, 0};
  }
  for (size_t i = 0; i < kRecordFieldCount; ++i) {
    WordResult result =
        ReadWordAt(reader, fields[i].buffer, fields[i].size, places != NULL ? &places[i] : NULL);
    if (result == kWordEnd) {
      if (i == 0)
        return kNoMoreRecords;
      if (problem[0] == '\0') {
        snprintf(problem, kProblemTextSize, "the list ends after its %s word", Ordinal(i));
      }
      return kRecordInvalid;
    }
    if (places != NULL)
      places[i].too_long = result == kWordTooLong;
    if (result == kWordTooLong && problem[0] == '\0') {
      snprintf(problem, kProblemTextSize, "its %s is longer than %u characters", fields[i].subject,
               static_cast<unsigned int>(fields[i].size - 1));
    }
  }
  return problem[0] == '\0' ? kRecordRead : kRecordInvalid;
}

// A reader for a stream read from where it stands, by callers that count no
// lines.
ListReader ReaderAtStream(FILE* stream) {
  ListReader reader;
  StartListReader(stream, &reader);
  return reader;
}

}  // namespace

const char* RecordFieldSubject(size_t field) {
  return kFieldSubjects[field];
}

size_t RecordFieldLongest(size_t field) {
  return kFieldLongest[field];
}

bool EndsListWord(int c) {
  return IsListWhiteSpace(c) || c == kEndOfTextFile;
}

WordResult ReadWord(FILE* stream, char* buffer, size_t size) {
  ListReader reader = ReaderAtStream(stream);
  return ReadWordAt(&reader, buffer, size, NULL);
}

FILE* OpenReferenceList(const char* path) {
  return OpenForReading(path);
}

void StartListReader(FILE* stream, ListReader* reader) {
  reader->stream = stream;
  reader->offset = 0;
  reader->line = 1;
  reader->line_start = 0;
  reader->after_cr = false;
}

RecordResult ReadListedRecord(ListReader* reader, ReferenceRecord* record,
                              char problem[kProblemTextSize], WordPlace places[kRecordFieldCount]) {
  return ReadRecordAt(reader, record, problem, places);
}

RecordResult ReadRecord(FILE* fp_ref, ReferenceRecord* record, char problem[kProblemTextSize]) {
  ListReader reader = ReaderAtStream(fp_ref);
  return ReadRecordAt(&reader, record, problem, NULL);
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
