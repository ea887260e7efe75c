// An output written whole under a temporary name beside the file it replaces,
// and moved over it only when complete: a run that fails or is killed leaves
// the old file, the complete new one, or (where the caller removes it) none,
// never a file cut short.
//
// Temporaries are named FINAL.XXXXXX.partial, six random characters unique to
// the run, so that neither a second run nor another user's leftover can take
// the name.  While its stream is open, a temporary is held against the sweep
// of another run: on POSIX under an advisory lock (flock), which the sweep
// must take; on Windows by being open without delete sharing.  An output name
// that is a symbolic link is written through: the file it ends at is
// replaced, its temporary beside it, and the link stays; a replacement by
// name replaces the link itself instead.
#ifndef NETWORK_TOOL_IO_REPLACEMENT_H_
#define NETWORK_TOOL_IO_REPLACEMENT_H_

#include <stddef.h>
#include <stdio.h>

#include "io/file_identity.h"
#include "io/path.h"

// What every temporary's name ends with.
extern const char kReplacementSuffix[];  // ".partial"

struct Replacement {
  char final_path[kPathBufferSize];  // the output name, its links followed unless by name
  char temp_path[kPathBufferSize];   // empty while nothing is pending
};

// Puts into resolved (kPathBufferSize bytes) the name of the file that path
// ends at once every symbolic link is followed; a name that does not exist is
// its own end.  Returns false, with errno set, for a loop of links or a name
// too long.  On Windows, where the system follows the links, a name that went
// through one becomes the full name of the file it ends at.
bool FollowLinks(const char* path, char* resolved);

// FollowLinks, and what the name ends at: *identified tells whether a file
// is there whose identity could be taken, *identity then its identity, and
// *missing whether surely none is (on Windows never said, where a device is
// there without an identity).  On POSIX a name that is no link is looked at
// once for all of it.
bool FollowLinksAndIdentify(const char* path, char* resolved, bool* identified, bool* missing,
                            FileIdentity* identity);

// Returns true when the file at final_path may be replaced: it does not exist,
// or it is no directory and the user may write it.  Returns false, with errno
// set, otherwise.
bool MayReplace(const char* final_path);

// Opens the replacement of output_path for binary writing.  A new file gets the
// mode fopen would give it, a replaced one keeps its mode.  An existing output
// that is a device or a pipe is written in place instead: it must stay what it
// is.  Returns the stream, or NULL with errno set when the output may not be
// replaced (MayReplace) or no temporary can be created.
FILE* OpenReplacement(const char* output_path, Replacement* replacement);

// Opens the replacement of final_path, a name with its links followed that
// the caller found missing, without another look at it: the temporary is
// made beside it, and should a file have taken the name since, the commit
// replaces that file (never what a link there points to).  Returns the
// stream, or NULL with errno set when no temporary can be created.
FILE* OpenNewReplacement(const char* final_path, Replacement* replacement);

// Opens the replacement of the name output_path itself, as OpenReplacement
// does but never through a symbolic link: a link there (on Windows also a
// junction) is replaced by the new file, what it points to left as it is,
// and final_path is output_path as given.
FILE* OpenReplacementOfName(const char* output_path, Replacement* replacement);

// Closes the stream of an open replacement, first flushing it to the disk when
// durable is set, so that a power cut after the move cannot leave an empty
// file under the final name.  Returns true, or false with errno set, the
// temporary then removed.
bool CloseReplacement(FILE* stream, Replacement* replacement, bool durable);

// Ends the writing of a replacement: closes it as CloseReplacement does when
// written says every write went well, and otherwise closes the stream and
// removes the temporary.  Returns true when the replacement is complete.
bool FinishReplacement(FILE* stream, Replacement* replacement, bool written, bool durable);

enum CommitMode {
  // The final name holds the old file until the new one takes its place.
  kCommitAtomically,
  // The old file is removed first, so the name is absent for a moment: for
  // an output that may be (a C file the next run makes again), since a file
  // system like ext4 writes a file renamed over another to the disk at once,
  // and a run of thousands then pays for as many writes to the disk.
  kCommitRemovingFirst,
};

// Moves the complete temporary into place as mode says.  Returns true, or
// false with errno set, the temporary then removed (and, atomically, the
// final file as it was).
bool CommitReplacement(Replacement* replacement, CommitMode mode);

// Writes the size bytes at data as the whole of a replacement of path: left
// pending in *pending for the caller to commit or discard, or, with pending
// NULL, committed atomically at once.  Returns true, or false with errno set
// and nothing pending.
bool WriteWholeReplacement(const char* path, const void* data, size_t size, Replacement* pending);

// Writes the size bytes at data as the whole of the name path, as
// OpenReplacementOfName opens it, committed atomically.  Returns true, or
// false with errno set and nothing pending.
bool WriteWholeReplacementOfName(const char* path, const void* data, size_t size);

// Removes the temporary, if one is pending.
void DiscardReplacement(Replacement* replacement);

// Moves the name from itself (a file, or a link and not what it points to)
// to the name to in the same directory, replacing the file there: how an old
// output is moved aside to a temporary and back.  Returns true, or false
// with errno set.
bool MoveName(const char* from, const char* to);

// True when name (a path or a name alone) is named like one of the
// temporaries above, FINAL.XXXXXX.partial with a FINAL of at least one byte;
// puts the length of FINAL into *final_length unless it is NULL.
bool IsTemporaryName(const char* name, size_t* final_length);

// Decides that a file the sweep would remove must stay: it is an input of
// the run, whatever its name.
typedef bool (*KeepsFile)(const char* path, const void* context);

// Removes the temporaries a killed run left beside the given final files
// (FINAL.XXXXXX.partial, regular files only, none that keeps says must stay),
// each directory they lie in listed once: never one that a live run holds
// while it writes it.  Sorts final_paths.
void RemoveLeftoverReplacements(const char** final_paths, size_t count, KeepsFile keeps,
                                const void* context);

#endif  // NETWORK_TOOL_IO_REPLACEMENT_H_
