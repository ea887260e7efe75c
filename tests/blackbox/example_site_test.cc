// The example site through both programs under test, as scripts/example runs
// it: tool's hp_merge and pagepak's head and body must be one image, and a
// Windows build must leave, byte for byte, what this build leaves.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "test.h"

namespace {

const char kLog[] = "pagepak_log.log";
// Where the log's time text lies, and how long it is: the runs may differ by
// the second they ran in.
const size_t kLogTimeOffset = 18;
const size_t kLogTimeSize = 24;

class ExampleSiteTest : public ScratchDirTest {
 protected:
  // Runs tool site.ref and pagepak, started by the words of each, in a copy of
  // the example site in dir.  Returns their console text, and leaves in dir
  // the files they wrote, the log without its time.
  std::string RunSite(const std::string& dir, const std::vector<std::string>& tool,
                      const std::vector<std::string>& pagepak) {
    for (const auto& file : ReadTree(EXAMPLE_SITE_DIR))
      WriteFileOrDie(Path(dir) + "/" + file.first, file.second);
    RunResult translated = RunProgram(tool, {"site.ref"}, Path(dir));
    EXPECT_EQ(translated.exit_status, 0) << translated.output;
    RunResult packed = RunProgram(pagepak, {}, Path(dir));
    EXPECT_EQ(packed.exit_status, 0) << packed.output;
    std::string log = ReadFileOrAddFailure(Path(dir) + "/" + kLog);
    if (log.size() >= kLogTimeOffset + kLogTimeSize)
      log.erase(kLogTimeOffset, kLogTimeSize);
    WriteFileOrDie(Path(dir) + "/" + kLog, log);
    return translated.output + packed.output;
  }

  void MakeDir(const std::string& dir) {
    ASSERT_EQ(mkdir(Path(dir).c_str(), 0755), 0) << dir;
  }
};

TEST_F(ExampleSiteTest, BothProgramsWriteOneImageAsTheHostBuildDoes) {
  ASSERT_NO_FATAL_FAILURE(MakeDir("site"));
  const std::string console =
      RunSite("site", ProgramCommand("tool", TOOL_PATH), ProgramCommand("pagepak", PAGEPAK_PATH));
  const std::map<std::string, std::string> site = ReadTree(Path("site"));
  EXPECT_EQ(site.at("hp_merge"), site.at("pagepak_head.tmp") + site.at("pagepak_body.tmp"));
  if (!RunsWindowsBuilds())
    return;
  ASSERT_NO_FATAL_FAILURE(MakeDir("host"));
  const std::string host_console = RunSite("host", {TOOL_PATH}, {PAGEPAK_PATH});
  EXPECT_EQ(console, ConsoleText(host_console));
  EXPECT_EQ(site, ReadTree(Path("host")));
}

}  // namespace
