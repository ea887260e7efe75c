// What the tool's black-box suites share: reference records and lists, the
// files a batch run must leave, built by hand from the formats the firmware
// expects, and a fixture that runs the built tool in its scratch directory.
#ifndef TESTS_BLACKBOX_TOOL_SUITE_H_
#define TESTS_BLACKBOX_TOOL_SUITE_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "expected_c.h"
#include "programs_under_test.h"
#include "scratch_dir_test.h"
#include "sound_image.h"
#include "tool_command.h"

// Files by name, with their content.
using Tree = std::map<std::string, std::string>;

const char kBanner[] = "\nPage translator: web files to C arrays and a page image\n";
const char kTranslateOk[] = "\nTranslate OK.\n";

// The last lines of a batch run in which records failed.
std::string RecordsFailed(unsigned failed, unsigned read);

// One record of a reference list: the six words in their order.
struct Record {
  std::string page;
  std::string file;
  std::string compress_flag;
  std::string decompress_flag;
  std::string c_file;
  std::string array;
};

// Page files and the records that list them.
struct Site {
  Tree pages;
  std::vector<Record> records;
};

// The record as one line of a list, and records as a whole list.
std::string Line(const Record& r);
std::string ListOf(const std::vector<Record>& records);

// The names the record's generated C goes by.
CArrayNames NamesOf(const Record& r);

// A flag word as the tool reads it into the image's 16-bit flag fields: atol,
// low 16 bits.
int16_t Flag(const std::string& word);

// The files by the names they have on the disk when the tool names them so.
Tree OnDisk(const Tree& files);

// Two small pages: a.htm and b.css, from a.htm.gz and b.css.gz.
Site TwoPages();

// The entries an image over records must hold: those whose file is in inputs.
std::vector<ExpectedEntry> ImageFilesOf(const Tree& inputs, const std::vector<Record>& records);

// Everything a batch run over records leaves in a directory holding inputs
// (the list included): a C file and an image entry for every record whose
// file is there, and a header row for every record.  The records whose C
// files are refused (named in refused_c_files) get their image entry and
// their row, no C file; those of the image only ("-" for C file and array)
// get their entry alone.
Tree BatchTree(const Tree& inputs, const std::vector<Record>& records,
               const std::set<std::string>& refused_c_files = {});

class ToolTest : public ScratchDirTest {
 protected:
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
    return RunProgram(ToolCommand(), args, dir_, options);
  }
  void WriteTree(const Tree& files) {
    ::WriteTree(dir_, files);
  }

  // Runs a batch over pages.ref in a directory that holds inputs alone, and
  // expects its exit status, its console text after the banner, and the
  // outputs of the valid records.
  void ExpectBatchRun(const Tree& inputs, const std::vector<Record>& valid, int exit_status,
                      const std::string& console);
};

#endif  // TESTS_BLACKBOX_TOOL_SUITE_H_
