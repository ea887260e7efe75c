// The reference list: the text file that tells a batch run of the tool, for
// every page, six white-space separated words: the page name, the file to read,
// the two image flags, the C file to write and the C array name.
//
// The list is read the same way on every host: words are split at the bytes
// 0x09 to 0x0D and 0x20, so CR LF, LF and a lone CR all end a line, and nothing
// behind the first Ctrl-Z (0x1A) is ever read.  A batch run reads the list
// once, into its run plan (run_plan.h); the later steps go over the plan.
#ifndef NETWORK_TOOL_HTTP_REFERENCE_LIST_H_
#define NETWORK_TOOL_HTTP_REFERENCE_LIST_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "http/record_fields.h"
#include "io/console.h"

// Field buffers: the longest word each takes, and its NUL.
const size_t kPageNameBufferSize = kPageNameLongest + 1;    // fname_src
const size_t kRealNameBufferSize = kSourceNameLongest + 1;  // fname_real
const size_t kFlagBufferSize = kFlagLongest + 1;            // compress_flag, decompress_flag
const size_t kCFileNameBufferSize = kCFileNameLongest + 1;  // fname_dst
const size_t kArrayNameBufferSize = kArrayNameLongest + 1;  // array_name

struct ReferenceRecord {
  char fname_src[kPageNameBufferSize];
  char fname_real[kRealNameBufferSize];
  char compress_flag[kFlagBufferSize];
  char decompress_flag[kFlagBufferSize];
  char fname_dst[kCFileNameBufferSize];
  char array_name[kArrayNameBufferSize];
};

enum RecordResult {
  kNoMoreRecords,  // no word is left before the end of the list
  kRecordRead,     // six words, each fitting its field
  kRecordInvalid,  // a word too long for its field, or the list ended inside the record
};

enum WordResult {
  kWordEnd,      // end of file, or a Ctrl-Z, before any word
  kWordRead,     // a word that fits the buffer
  kWordTooLong,  // a longer word: consumed whole, the buffer holds its start
};

// What field (0 to kRecordFieldCount - 1) of a record is called in messages,
// "page name" to "array name", and the longest word it takes.
const char* RecordFieldSubject(size_t field);
size_t RecordFieldLongest(size_t field);

// Returns true when byte c ends a word of a list: white space (0x09 to 0x0D,
// 0x20) or the Ctrl-Z that ends the list.  A name holding such a byte is no
// word a list can hold.
bool EndsListWord(int c);

// Reads the next white-space separated word from stream into buffer, which
// holds size bytes with the NUL.  A Ctrl-Z is pushed back when met, so every
// later read also ends there until the stream is rewound.
WordResult ReadWord(FILE* stream, char* buffer, size_t size);

// Opens the list at path for reading: a read-only list opens.  Returns NULL,
// with errno set, when it is missing, unreadable or no regular file.
FILE* OpenReferenceList(const char* path);

// Reads the next record's six words into record.  An invalid record still takes
// its six words (or what is left of the list), so the records behind it stay
// aligned; its fields hold what was read, cut to fit, and the fields the list
// ended before are empty, never left from an earlier record.  On kRecordInvalid
// problem is filled with a short text naming what is wrong.
RecordResult ReadRecord(FILE* fp_ref, ReferenceRecord* record, char problem[kProblemTextSize]);

// Where one word of a record stands in the list, for messages that point at it.
struct WordPlace {
  long start;     // byte offset of its first byte; -1 when the list ended before it
  bool too_long;  // longer than its field, which holds the word's start
  // Its line and column (in bytes), both from 1; 0 when the list ended
  // before the word.
  unsigned long line;
  unsigned long column;
};

const size_t kRecordFieldCount = 6;

// A list read from its start in one pass, counting the line and column of
// every word: lines end at a CR LF, a LF or a lone CR, as words do.
struct ListReader {
  FILE* stream;
  long offset;         // of the next byte
  unsigned long line;  // of the next byte, from 1
  long line_start;     // offset of that line's first byte
  bool after_cr;       // the byte before was a CR, whose LF ends no second line
};

// Starts reading the list open in stream, at its first byte.
void StartListReader(FILE* stream, ListReader* reader);

// Reads the next record as ReadRecord does, and fills places with where each
// of its six words stands, in field order: its offset, line and column.
RecordResult ReadListedRecord(ListReader* reader, ReferenceRecord* record,
                              char problem[kProblemTextSize], WordPlace places[kRecordFieldCount]);

// Sets the list back to its start for the next pass, past any Ctrl-Z met.
// Returns true, or false after printing a message beginning "<ERROR> ".
bool RewindReferenceList(FILE* fp_ref);

// Converts a flag word as atol does (leading white space, a sign, decimal
// digits, anything else ends it; no digits give 0) and keeps its low 16 bits.
int16_t FlagValue(const char* word);

#endif  // NETWORK_TOOL_HTTP_REFERENCE_LIST_H_
