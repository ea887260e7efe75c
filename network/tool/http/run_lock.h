// One batch run at a time in a working directory: two runs started together
// (as make -j can) would otherwise append to the same temporaries and build an
// image whose sizes do not match its length.
#ifndef NETWORK_TOOL_HTTP_RUN_LOCK_H_
#define NETWORK_TOOL_HTTP_RUN_LOCK_H_

// Waits until no other run holds the working directory, then holds it until
// UnlockWorkingDirectory or the end of the process.  Returns true, or false
// after printing a message beginning "<ERROR> ".
bool LockWorkingDirectory();

void UnlockWorkingDirectory();

#endif  // NETWORK_TOOL_HTTP_RUN_LOCK_H_
