// The run plan's files: the run's inputs (the list and every source) sorted
// by identity, every C file resolved once and compared as a file, and the
// tool's own files wherever their names and links put them.
#ifndef NETWORK_TOOL_HTTP_RUN_PLAN_FILES_H_
#define NETWORK_TOOL_HTTP_RUN_PLAN_FILES_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "http/run_plan.h"
#include "io/file_identity.h"
#include "io/path.h"

// What the plan found at a record's source, looked at once.
struct SourceFound {
  bool exists;
  FileIdentity identity;  // when it exists
};

// Learns the list open in fp_ref and the source of every record not skipped
// that exists as the run's inputs, sorted, so that every later check of a
// name against them is a binary search, and puts what each record's source
// is into sources[record].  Returns false when memory runs out.
bool LearnInputs(FILE* fp_ref, RunPlan* plan, SourceFound* sources);

// The identity of the directories that C files lie in, asked once for a run
// of records in one directory.
struct DirectoryCache {
  char directory[kPathBufferSize];
  bool exists;
  FileIdentity identity;
};

// Where the tool's own files that are links end: the run writes there.  A
// source that ends there too is one of the tool's own files, even while
// that file is not there yet.
const size_t kOwnFileCount = sizeof(ToolFileIdentities::exists) / sizeof(bool);

struct OwnLinks {
  char final_path[kOwnFileCount][kPathBufferSize];
  bool linked[kOwnFileCount];
  bool any;
};

// What the sources and C files of a run's records are compared with.
struct PlanSurroundings {
  bool working_directory_known;
  FileIdentity working_directory;
  DirectoryCache directories;
  OwnLinks own_links;
};

// Looks at the working directory and at where the tool's own links end, as
// they are now.
void LookAround(PlanSurroundings* around);

// Returns which of the tool's own files source, which LearnInputs found as
// found, is, or NULL: one it names, even through a link to nothing yet, which
// the run itself would fill; the same file as one that exists; or where a
// link of one ends.
const char* SourceToolFile(const RunPlan& plan, const PlanSurroundings& around, const char* source,
                           const SourceFound& found);

// What one C file is, for the checks that compare C files.
struct CFileKey {
  uint8_t exists;     // the file is there: identity is its own
  uint8_t has_entry;  // it is not, but its directory is: identity is the directory's
  uint8_t own_name;   // its word names one of the tool's own files, or ends where one's link does
  FileIdentity identity;
  uint32_t entry;  // pool offset of the last component of its resolved name
  uint32_t record;
};

// Resolves the C file of compiled record index once into key: its links
// followed (the name kept in the pool where it differs) and what it is as a
// file, the record marked when a file is there.  Returns false when memory
// runs out.
bool ResolveCFile(RunPlan* plan, size_t index, PlanSurroundings* around, CFileKey* key);

// What writing a resolved C file would overwrite.
enum CFileClash {
  kNoClash,
  kClashWithInput,
  kClashWithToolFile,  // by its word or by its resolved name
};

CFileClash ClashOfCFile(const RunPlan& plan, const PlanSurroundings& around, const CFileKey& key);

// Orders C file keys by the file they stand for, then by record.
void SortCFileKeys(const RunPlan& plan, CFileKey* keys, size_t count);

// Returns 0 when keys a and b stand for one file, or one entry of one
// directory while it is missing; else their order.
int CompareCFiles(const RunPlan& plan, const CFileKey& a, const CFileKey& b);

#endif  // NETWORK_TOOL_HTTP_RUN_PLAN_FILES_H_
