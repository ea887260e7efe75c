// hp_file.h: the one header through which the firmware takes in every
// generated C array file and gets its table of static files, HTTPS_FileIndex.
#ifndef NETWORK_TOOL_HTTP_HEADER_WRITER_H_
#define NETWORK_TOOL_HTTP_HEADER_WRITER_H_

#include <stdio.h>

#include "http/file_error.h"
#include "http/reference_list.h"
#include "io/replacement.h"

// Writes fname_include from the valid records of the open list fp_ref, which it
// rewinds before each of its two passes, reading into record.  The header is
// left in *header, complete and on the disk under its temporary name, to be
// moved into place with CommitReplacement.  Returns 1, or 0 after printing a
// message beginning "<ERROR> " (ReportHeaderFailure), nothing then pending.
int FileHeaderCreate(const char* fname_include, FILE* fp_ref, ReferenceRecord* record,
                     Replacement* header);

// Prints that the header fname_include could not be made, first in the fixed
// words "<ERROR> can NOT open a new file: NAME!!!" that users and their build
// logs know, then the step that failed and why.
void ReportHeaderFailure(FileStep step, const char* fname_include);

#endif  // NETWORK_TOOL_HTTP_HEADER_WRITER_H_
