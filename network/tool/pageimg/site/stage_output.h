// What pageimg stage keeps in its output directory OUT: the files it writes,
// each replaced only when its bytes change, and its record (kStageRecordName)
// of what it wrote there, from which alone it knows what it may replace or
// remove.  Nothing else in OUT is touched: a file stage did not write that
// lies where an output goes stops the run.
//
// A run's changes are made so that it can be undone until it is finished: an
// old file is moved aside (as a temporary of its name) before the new one
// takes its place, and moved back when the run rolls back.  The record is
// written before the first change, naming what the run may leave (the old
// files and the new), so that a run that is killed leaves a record of
// everything of stage's in OUT.  Every output is written whole under a
// temporary name and never through a link: a link at an output's name is
// replaced itself, and a link or a file on the way to one below OUT stops
// the run.
//
// Every function here works in OUT as the working directory, its paths
// relative to it, and the caller holds OUT's run lock.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_STAGE_OUTPUT_H_
#define NETWORK_TOOL_PAGEIMG_SITE_STAGE_OUTPUT_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "pageimg/site/made_from.h"

// The name of stage's record in OUT: hidden, so that no walk of OUT takes it.
extern const char kStageRecordName[];  // ".pageimg-stage.json"

struct OutFile {
  std::string path;   // below OUT, '/'-joined
  std::string bytes;  // all of it
  std::string from;   // the path below the site it was made from; "" for the run's lists
};

// What a run of stage changes in OUT, and what it needs to undo it.
struct OutChanges {
  std::vector<OutFile> files;
  // The paths the record of the last run names, and the directories it made.
  std::vector<std::string> recorded_files;
  std::vector<std::string> recorded_directories;
  std::string record_backup;                     // where the record the run found was moved, or ""
  std::vector<std::string> missing_directories;  // on the way to a file, to be made
  std::vector<bool> unchanged;                   // by file: OUT holds its bytes already
  std::vector<std::string> backups;              // by file: where its old file was moved, or ""
  std::vector<bool> placed;                      // by file: the new one is in place
  std::vector<std::string> made_directories;     // by this run, in the order made
  // What the run's files were made from, kept in the record as its member
  // "made_from" (made_from.h), for the next run to take them without making
  // them again.
  MadeFromEntries made_from;
  bool record_written;
  unsigned long written;
  unsigned long removed;
};

// Reads the record in OUT into changes, which then holds no files yet.
// Returns "", or why it is no record stage wrote (a record that does not
// exist is an empty one).
std::string ReadStageRecord(OutChanges* changes);

// Sets changes->files to files and finds which of them OUT holds already.
// Returns the problems that stop the run, each "PATH: why" with PATH below
// OUT: a file stage did not write, or a directory, where an output goes, or
// a link or a file on the way to one.  Nothing is written.
std::vector<std::string> LookAtOut(const std::vector<OutFile>& files, OutChanges* changes);

// Puts the files of changes from first up to end in place, the old ones
// moved aside, and, before the first change, the record of all the run may
// leave.  Returns "", or "PATH: why" for the change that failed.
std::string PlaceFiles(OutChanges* changes, size_t first, size_t end);

// Undoes every change placed: new files removed, old files moved back,
// directories made removed, the record as it was.
void RollBack(OutChanges* changes);

// Ends the run: removes what the last run's record names that this run did
// not write, and the directories stage made that are left empty, drops the
// old files moved aside, and writes the record of this run.  Returns "", or
// "PATH: why" for what could not be removed or written (the run's new files
// stay).
std::string FinishChanges(OutChanges* changes);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_STAGE_OUTPUT_H_
