// The packer: every compressed page copy of the working directory goes into a
// page image written as a head file (preamble and entry table) and a body file
// (the content area), and the run is recorded in a log.
#ifndef NETWORK_TOOL_PAGEPAK_PACKER_H_
#define NETWORK_TOOL_PAGEPAK_PACKER_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

extern const char kHeadFileName[];  // "pagepak_head.tmp"
extern const char kBodyFileName[];  // "pagepak_body.tmp"
extern const char kLogFileName[];   // "pagepak_log.log"

// Starts an empty content area, as PAGEPAK_Run does first: the next entry's
// content goes at offset 0.
void PAGEPAK_StartContentArea();

// Returns where the next file's content starts in the content area: 0 at the
// start of a run, and grown by each entry's size and its NUL.
uint32_t PAGEPAK_NextContentOffset();

// Outcomes of PAGEPAK_AddBody.
enum AddBodyResult {
  kBodyAdded = 0,
  kBodySourceUnopened = -1,  // the copy is left out; the run goes on and fails at its end
  kBodyFailed = -2           // reading the copy or writing the body failed; the run stops
};

// Prints to out that file_name could not be written, and the reason
// error_number gives: the one wording of every failed write.
void PAGEPAK_ReportWriteFailure(FILE* out, const char* file_name, int error_number);

// Appends the entry of name, cut before its last ".", with size and the
// current curr_offset, and flag in both flag fields; then grows curr_offset
// by size + 1.  Returns 0, or -1 after printing that the head file could not
// be written.
int PAGEPAK_AddHead(FILE* head, const char* name, uint32_t size, int16_t flag);

// Appends the bytes of the regular file file_name, opened for reading only,
// and one NUL to body, in blocks, never more than still fit behind
// curr_offset, and puts the number of bytes copied into *copied.  A copy that
// is one of the run's own outputs (through a link, say) is never read: it
// counts as one that cannot be opened.  Returns kBodyAdded, or another
// AddBodyResult after printing why not.
AddBodyResult PAGEPAK_AddBody(FILE* body, const char* file_name, uint32_t* copied);

// What a run did with the entries of its listing.
struct PackCounts {
  bool counted;            // the run went through its listing and completed its files
  size_t copies_packed;    // entries of the image
  size_t files_passed;     // every other listed entry that is no directory
  size_t subdirectories;   // "." and ".." aside
  bool console_line_open;  // the console's last line was left without its end
};

// Runs the whole packer in the working directory and fills in *counts.
// Returns 0 when the head, body and log files are complete and hold every
// copy, or -1 after printing what failed or which copy was left out.  Nothing
// is written when an output name is the same file as a copy it would read.
int PAGEPAK_Run(PackCounts* counts);

#endif  // NETWORK_TOOL_PAGEPAK_PACKER_H_
