// The reference list: the text file that tells a batch run of the tool, for
// every page, six white-space separated words: the page name, the file to read,
// the two image flags, the C file to write and the C array name.
//
// The list is read the same way on every host: words are split at the bytes
// 0x09 to 0x0D and 0x20, so CR LF, LF and a lone CR all end a line, and nothing
// behind the first Ctrl-Z (0x1A) is ever read.  The list is read three times in
// one run, rewound before each later pass.
#ifndef NETWORK_TOOL_HTTP_REFERENCE_LIST_H_
#define NETWORK_TOOL_HTTP_REFERENCE_LIST_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "io/console.h"

// Field buffers: the longest word each takes is one less, for the NUL.
const size_t kPageNameBufferSize = 20;   // fname_src, also the image entry's name
const size_t kRealNameBufferSize = 100;  // fname_real
const size_t kFlagBufferSize = 10;       // compress_flag, decompress_flag
const size_t kCFileNameBufferSize = 20;  // fname_dst
const size_t kArrayNameBufferSize = 50;  // array_name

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

// Reads the next white-space separated word from stream into buffer, which
// holds size bytes with the NUL.  A Ctrl-Z is pushed back when met, so every
// later read also ends there until the stream is rewound.
WordResult ReadWord(FILE* stream, char* buffer, size_t size);

// Opens the list at path for update, as the tool opens every file it only
// reads, so a read-only list fails like a missing one.  Returns NULL then.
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
};

const size_t kRecordFieldCount = 6;

// Reads the next record as ReadRecord does, and fills places with where each
// of its six words stands, in field order.
RecordResult ReadPlacedRecord(FILE* fp_ref, ReferenceRecord* record,
                              char problem[kProblemTextSize],
                              WordPlace places[kRecordFieldCount]);

// Sets the list back to its start for the next pass, past any Ctrl-Z met.
// Returns true, or false after printing a message beginning "<ERROR> ".
bool RewindReferenceList(FILE* fp_ref);

// Converts a flag word as atol does (leading white space, a sign, decimal
// digits, anything else ends it; no digits give 0) and keeps its low 16 bits.
int16_t FlagValue(const char* word);

#endif  // NETWORK_TOOL_HTTP_REFERENCE_LIST_H_
