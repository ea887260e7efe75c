// The console as a build uses it: standard input, output and error may be
// closed, redirected to a full disk, or be a pipe.
#ifndef NETWORK_TOOL_IO_CONSOLE_H_
#define NETWORK_TOOL_IO_CONSOLE_H_

#include <stddef.h>
#include <stdio.h>

// Room for the text of one problem a program finds in its input (what makes
// a record of a list invalid, what is wrong with an entry of an image), its
// NUL included.
const size_t kProblemTextSize = 256;

// Opens the null device on each of standard input, output and error that is
// closed.  Called first thing, before any file is opened: a closed descriptor
// would otherwise be handed to the next file opened, and the console text
// written into a user's file, or the key wait read from it.
void GuardStandardStreams();

// True when stream, a standard stream, goes to a terminal (on Windows, a
// console): not a pipe, a file or the null device.
bool GoesToTerminal(FILE* stream);

// Flushes standard output.  Returns 0 when everything written to it arrived,
// or the errno of the failure (a full disk, a closed pipe).
int ConsoleFailure();

#endif  // NETWORK_TOOL_IO_CONSOLE_H_
