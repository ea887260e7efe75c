// A helper program run beside pageimg for a whole run, spoken to over pipes:
// requests written to its standard input, answers read a line at a time
// from its standard output.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PROCESS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PROCESS_H_

#include <string>
#include <vector>

struct HelperProcess;

// The first of names found as an executable file in a directory of PATH,
// or "" for none.
std::string FindOnPath(const std::vector<const char*>& names);

// Starts program with args, its standard error discarded.  Returns NULL,
// with *why set, where it cannot be started.
HelperProcess* StartHelper(const std::string& program, const std::vector<std::string>& args,
                           std::string* why);

// Writes bytes to the helper and reads its answer, one line without its line
// end.  Returns false, with *why set, where the helper has gone.
bool AskHelper(HelperProcess* helper, const std::string& bytes, std::string* answer,
               std::string* why);

// Closes the helper's input, waits for it to end and frees it; NULL is none.
void StopHelper(HelperProcess* helper);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PROCESS_H_
