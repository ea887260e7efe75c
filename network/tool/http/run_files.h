// The files of a run that no output may overwrite: its inputs (the reference
// list and every valid record's source, or the interactive mode's one source)
// and the tool's own files (tmp_head, tmp_con, hp_merge, hp_file.h).  Compared
// as files, so other spellings and links count.
#ifndef NETWORK_TOOL_HTTP_RUN_FILES_H_
#define NETWORK_TOOL_HTTP_RUN_FILES_H_

#include <stdio.h>

#include "http/reference_list.h"

// Learns, before a batch run's first pass, the list open in fp_ref and every
// valid record's source as inputs, and every valid record's C file, hp_merge
// and hp_file.h as the run's outputs; reads into record and rewinds the list.
// Returns true, or false after printing a message beginning "<ERROR> ".
bool LearnRunFiles(FILE* fp_ref, ReferenceRecord* record);

// Removes the temporaries that a killed run left for the learnt outputs.
void RemoveRunLeftovers();

// Learns the file at path, when it exists, as an input of the run.  Returns
// true, or false after printing a message beginning "<ERROR> ".
bool AddRunInput(const char* path);

enum RunFileRole {
  kNoRunFile,  // neither: an output may take the name
  kRunInput,
  kToolFile,  // one of the tool's own files, known once a batch run has begun
};

// Returns what the file at path is to the run.
RunFileRole RoleInRun(const char* path);

// Returns true when path names one of the tool's own files in the working
// directory: the same file, or, while that does not exist, the same name.
bool IsToolFile(const char* path);

// Forgets every learnt file, for another run in the same process.
void ForgetRunFiles();

#endif  // NETWORK_TOOL_HTTP_RUN_FILES_H_
