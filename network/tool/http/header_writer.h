// hp_file.h: the one header through which the firmware takes in every
// generated C array file and gets its table of static files, HTTPS_FileIndex.
#ifndef NETWORK_TOOL_HTTP_HEADER_WRITER_H_
#define NETWORK_TOOL_HTTP_HEADER_WRITER_H_

#include <stdio.h>

#include "reference_list.h"

// Writes fname_include from the valid records of the open list fp_ref, which it
// rewinds before each of its two passes, reading into record.  The file is
// written under a temporary name and moved into place only when complete, so a
// failure leaves an earlier file as it was.  Returns 1, or 0 after printing a
// message beginning "<ERROR> ".
int FileHeaderCreate(const char* fname_include, FILE* fp_ref, ReferenceRecord* record);

#endif  // NETWORK_TOOL_HTTP_HEADER_WRITER_H_
