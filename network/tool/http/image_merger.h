// The image merger builds the page image hp_merge during a batch run: entries
// collect in tmp_head, contents in tmp_con, and the end writes the preamble
// followed by both.  The layout is the page image's (page_image.h).
#ifndef NETWORK_TOOL_HTTP_IMAGE_MERGER_H_
#define NETWORK_TOOL_HTTP_IMAGE_MERGER_H_

#include <stdint.h>

// Offset of the next file's content within the content area.
extern uint32_t curr_offset;

// Creates tmp_head and tmp_con empty.  Returns 1, or 0 after printing a message
// beginning "<ERROR> ".
int FileMergeStart();

// Adds the file real_p under the name src_p with the two flags: its entry to
// tmp_head and its bytes and a NUL to tmp_con, both or neither.  Returns 1, or 0
// after printing a message beginning "<ERROR> ".
int FileMerge(const char* src_p, const char* real_p, int16_t is_compressed,
              int16_t be_decompressed);

// Writes the image fname_merge from the temporary files, under a temporary name
// moved into place only when complete.  Returns 1, or 0 after printing a
// message beginning "<ERROR> ".
int FileMergeEnd(const char* fname_merge);

// Appends the bytes of src_p to dst_p in large blocks, then one NUL
// when flag is 1.  Returns 1, or 0 after printing a message beginning "<ERROR> ".
int Merge(const char* dst_p, const char* src_p, unsigned char flag);

#endif  // NETWORK_TOOL_HTTP_IMAGE_MERGER_H_
