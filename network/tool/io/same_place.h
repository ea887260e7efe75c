// Whether two names stand for one file: as files where both exist, otherwise
// by place (the same directory and the same last component), so that two
// outputs not yet written can be told to collide.
#ifndef NETWORK_TOOL_IO_SAME_PLACE_H_
#define NETWORK_TOOL_IO_SAME_PLACE_H_

// Returns true when paths a and b stand for one file.
bool SamePlace(const char* a, const char* b);

#endif  // NETWORK_TOOL_IO_SAME_PLACE_H_
