// The image merger builds the page image hp_merge during a batch run: entries
// collect in tmp_head, contents in tmp_con, and the end writes the preamble
// followed by both.  The layout is the page image's (page_image.h).
#ifndef NETWORK_TOOL_HTTP_IMAGE_MERGER_H_
#define NETWORK_TOOL_HTTP_IMAGE_MERGER_H_

#include <stdint.h>
#include <stdio.h>

#include "http/page_source.h"
#include "io/replacement.h"

// Returns the offset of the next file's content within the content area: 0
// after FileMergeStart, grown by each file merged and its NUL.
uint32_t NextContentOffset();

// Creates tmp_head and tmp_con empty and holds both open for the FileMerge
// calls that follow.  Returns 1, or 0 after printing a message beginning
// "<ERROR> ".
int FileMergeStart();

// Leaves tmp_head and tmp_con empty, as a run whose list cannot be opened
// leaves them: each replaced by its name, so that no other name of the file
// loses its bytes, and a symbolic link at either name left as it is, since
// without the list nothing tells whether it leads to a page.  Returns 1, or 0
// after printing a message beginning "<ERROR> ".
int FileMergeEmptyByName();

// Adds the page open as page (the file real_p), read once (LoadPage) or, too
// large to be held, copied in blocks, under the name src_p with the two
// flags: its entry to tmp_head and its bytes and a NUL to tmp_con, both or
// neither.  Called between FileMergeStart and FileMergeEnd.  Returns 1, or 0
// after printing a message beginning "<ERROR> " (none for a page whose read
// failed before, which said so).
int FileMerge(const char* src_p, const char* real_p, int16_t is_compressed, int16_t be_decompressed,
              PageSource* page);

// Closes the temporary files and writes the image image_name (hp_merge) from
// them into *image: complete and on the disk under its temporary name, to be moved into
// place with CommitReplacement.  Refuses temporaries that do not hold what
// this run's FileMerge calls wrote.  Returns 1, or 0 after printing a message beginning
// "<ERROR> ", nothing then pending.
int FileMergeEnd(const char* image_name, Replacement* image);

// Appends the bytes of the file src_p to the open stream dst, which messages
// call dst_name, in large blocks, then one NUL when flag is 1.  Returns 1, or 0
// after printing a message beginning "<ERROR> ".
int Merge(FILE* dst, const char* dst_name, const char* src_p, unsigned char flag);

#endif  // NETWORK_TOOL_HTTP_IMAGE_MERGER_H_
