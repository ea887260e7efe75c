// hp_file.h: the one header through which the firmware takes in every
// generated C array file and gets its table of static files, HTTPS_FileIndex.
#ifndef NETWORK_TOOL_HTTP_HEADER_WRITER_H_
#define NETWORK_TOOL_HTTP_HEADER_WRITER_H_

#include <stdio.h>

#include "http/file_error.h"
#include "http/run_plan.h"
#include "io/replacement.h"

// Writes header_name from the records of plan that have a C file (every
// record but the skipped ones and the pages of the image only), in two walks
// over them: the #include lines, then the table rows.  The header is left in
// *header, complete and on the disk under its temporary name, to be moved
// into place with CommitReplacement.  Returns 1, or 0 after printing a
// message beginning "<ERROR> " (ReportHeaderFailure), nothing then pending.
int FileHeaderCreate(const char* header_name, const RunPlan& plan, Replacement* header);

// Prints that the header header_name could not be made, first in the fixed
// words "<ERROR> can NOT open a new file: NAME!!!" that users and their build
// logs know, then the step that failed and why.
void ReportHeaderFailure(FileStep step, const char* header_name);

#endif  // NETWORK_TOOL_HTTP_HEADER_WRITER_H_
