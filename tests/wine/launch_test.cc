// The launcher of the Windows pass tells a failure of Wine itself to start a
// program (status 1, and nothing printed but Wine's own lines) from the
// program's own end, and starts the program once more only then, saying so
// on its notes.  Wine is a stand-in here, a script that the launcher runs as
// its loader and that counts its starts: a real failed start is rare.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "case_table.h"
#include "child_process.h"
#include "programs_under_test.h"
#include "scratch_dir_test.h"

namespace {

const char kFailedMapping[] =
    "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: "
    "c0000018\n";
const char kFailedLoad[] = "wine: could not load kernel32.dll, status c0000135\n";

struct StartCase : TableCase {
  std::string stand_in;   // what the stand-in does at its start number $n
  bool errors_discarded;  // the program's standard error goes to /dev/null
  int exit_status;
  std::string output;  // standard output and standard error, as the test gets them
  int starts;
  std::string notes;
};

class LaunchTest : public ScratchDirTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LaunchTest, StartsAgainOnlyWhenWineFailedToStart) {
  const StartCase& c = GetParam();
  Write("wine", "#!/bin/sh\necho started >>starts\nn=$(wc -l <starts)\n" + c.stand_in);
  ASSERT_EQ(chmod(Path("wine").c_str(), 0755), 0);
  RunOptions options;
  options.environment = {{"PAGE_TOOLS_WINE_LOADER", Path("wine")},
                         {"PAGE_TOOLS_LAUNCHER_NOTES", "8"}};
  const std::string script =
      std::string("exec \"$@\" 8>notes") + (c.errors_discarded ? " 2>/dev/null" : "");
  RunResult run = RunProgram("/bin/sh", ShellScriptOver(script, {Launcher(), "tool", "site.ref"}),
                             dir_, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.output, c.output);
  std::string starts;
  for (int i = 0; i < c.starts; ++i)
    starts += "started\n";
  EXPECT_EQ(Read("starts"), starts);
  EXPECT_EQ(Read("notes"), c.notes);
}

std::vector<StartCase> StartCases() {
  const std::string kOnceMore = "); starting it once more\n";
  const std::string mapping_line(kFailedMapping, sizeof kFailedMapping - 2);
  const std::string load_line(kFailedLoad, sizeof kFailedLoad - 2);
  const std::string fail_first =
      std::string("[ $n -gt 1 ] || { printf '") + kFailedMapping + "' >&2; exit 1; }\n";
  return {
      {"ProgramFailsWithOne", "echo '<ERROR> reference can NOT be open!!!'; exit 1", false, 1,
       "<ERROR> reference can NOT be open!!!\n", 1, ""},
      {"ProgramFailsWithTwo", "echo 'pageimg: list: IMAGE is required' >&2; exit 2", false, 2,
       "pageimg: list: IMAGE is required\n", 1, ""},
      // Wine's word on a start that went on, then the program's own failure.
      {"WineLineThenTheProgramsFailure",
       "echo 'wine: configuration in /p has been updated.' >&2; echo '<ERROR> x!!!'; exit 1", false,
       1, "wine: configuration in /p has been updated.\n<ERROR> x!!!\n", 1, ""},
      {"WineLineWithAnotherStatus", std::string("printf '") + kFailedLoad + "' >&2; exit 3", false,
       3, kFailedLoad, 1, ""},
      {"WineFailsToStartOnce", fail_first + "echo 'Translate OK.'", false, 0, "Translate OK.\n", 2,
       "launch: Wine failed to start tool.exe (" + mapping_line + kOnceMore},
      // As the usage error of pageimg's list once failed: exit status 1 where
      // 2 was expected, with standard error discarded.
      {"WineFailsToStartWithTheErrorsDiscarded",
       fail_first + "echo 'pageimg: list: IMAGE is required' >&2; exit 2", true, 2, "", 2,
       "launch: Wine failed to start tool.exe (" + mapping_line + kOnceMore},
      // Only once more: the second failure is passed on as it is.
      {"WineFailsToStartTwice", std::string("printf '") + kFailedLoad + "' >&2; exit 1", false, 1,
       kFailedLoad, 2, "launch: Wine failed to start tool.exe (" + load_line + kOnceMore},
  };
}

INSTANTIATE_TEST_SUITE_P(Starts, LaunchTest, ::testing::ValuesIn(StartCases()),
                         CaseTitle<StartCase>);

}  // namespace
