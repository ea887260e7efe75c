// The words that start the tool under test, for every suite that runs it:
// each is built with TOOL_PATH, the path of this build's tool.
#ifndef TESTS_BLACKBOX_TOOL_COMMAND_H_
#define TESTS_BLACKBOX_TOOL_COMMAND_H_

#include <string>
#include <vector>

#include "programs_under_test.h"

inline std::vector<std::string> ToolCommand() {
  return ProgramCommand("tool", TOOL_PATH);
}

#endif  // TESTS_BLACKBOX_TOOL_COMMAND_H_
