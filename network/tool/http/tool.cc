/*
 * Hands the command line to ToolMain and returns its result.
 */
#include "http/tool_driver.h"

int main(int argc, char** argv) {
  return ToolMain(argc, argv);
}
