#include "firmware_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "child_process.h"
#include "scratch_dir_test.h"
#include "scratch_files.h"

namespace {

// A firmware source that takes everything hp_file.h gives, as README.md says
// the firmware must: the row type, NULL, and __far for a compiler without it.
const char kDriver[] =
    "#include <stdio.h>\n"
    "struct HTTPS_FileStaticTable {\n"
    "  char *name;\n"
    "  char *data;\n"
    "  unsigned int len;\n"
    "};\n"
    "#include \"hp_file.h\"\n"
    "int main() {\n"
    "  return HTTPS_FileIndex[0].name[0] == 0 ? 1 : 0;\n"
    "}\n";

// Compiles driver.c in dir with its includes by the host's compiler with
// flags.
void ExpectHostCompile(const std::string& dir, const std::vector<std::string>& flags) {
  std::vector<std::string> args = {
      "-std=c89", "-pedantic", "-Werror", "-D__far=", "-o", "firmware", "driver.c"};
  args.insert(args.begin(), flags.begin(), flags.end());
  RunResult compile = RunProgram(HOST_C_COMPILER, args, dir);
  EXPECT_EQ(compile.exit_status, 0) << flags[0] << "\n" << compile.output;
}

}  // namespace

void ExpectFirmwareDriverBuilds(const std::string& dir, size_t largest_page) {
  WriteFileOrDie(dir + "/driver.c", kDriver);
  ExpectHostCompile(dir, {"-funsigned-char"});
  // Items from 0x80 up overflow a signed char by the format's design.
  ExpectHostCompile(dir, {"-fsigned-char", "-Wno-overflow"});
  if (largest_page > kLargestPageFor16Bits)
    return;
  RunResult bcc =
      RunProgram(BCC_PATH, {"-Md", "-ansi", "-D__far=", "-o", "firmware.com", "driver.c"}, dir);
  EXPECT_EQ(bcc.exit_status, 0) << bcc.output;
  EXPECT_TRUE(PathExists(dir + "/firmware.com"));
}
