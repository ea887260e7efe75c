/*
 * Computes by hand what a batch run must leave on disk and holds a real run against it.
 * ExpectBatchRun fills an emptied directory with the inputs, runs the tool on pages.ref, then
 * compares the console text and the whole directory with BatchTree's result. BatchTree walks the
 * records in list order, since both the image offsets and the choice of which C file is written
 * depend on what came before.
 */
#include "tool_suite.h"

#include <stdlib.h>

#include "image_bytes.h"

std::string Line(const Record& r) {
  return r.page + " " + r.file + " " + r.compress_flag + " " + r.decompress_flag + " " + r.c_file +
         " " + r.array + "\n";
}

std::string ListOf(const std::vector<Record>& records) {
  std::string list;
  for (const Record& r : records)
    list += Line(r);
  return list;
}

std::string RecordsFailed(unsigned failed, unsigned read) {
  return "\n<ERROR> " + std::to_string(failed) + " of " + std::to_string(read) +
         " reference records failed!!!\n";
}

CArrayNames NamesOf(const Record& r) {
  return {r.page, r.c_file, r.array};
}

// "65537" gives 1 and "40000" gives -25536; a word with no leading number gives 0.
int16_t Flag(const std::string& word) {
  return static_cast<int16_t>(static_cast<uint16_t>(strtoll(word.c_str(), nullptr, 10) & 0xFFFF));
}

Tree OnDisk(const Tree& files) {
  Tree on_disk;
  // If two names map to the same disk name, the later one in map order wins.
  for (const auto& file : files)
    on_disk[NameOnDisk(file.first)] = file.second;
  return on_disk;
}

Site TwoPages() {
  return {{{"a.htm.gz", "alpha page"}, {"b.css.gz", "bravo style"}},
          {{"a.htm", "a.htm.gz", "1", "1", "a.c", "a_htm"},
           {"b.css", "b.css.gz", "1", "0", "b.c", "b_css"}}};
}

std::vector<ExpectedEntry> ImageFilesOf(const Tree& inputs, const std::vector<Record>& records) {
  std::vector<ExpectedEntry> files;
  for (const Record& r : records) {
    auto file = inputs.find(r.file);
    if (file != inputs.end())
      files.push_back({r.page, file->second, Flag(r.compress_flag), Flag(r.decompress_flag)});
  }
  return files;
}

void ToolTest::ExpectBatchRun(const Tree& inputs, const std::vector<Record>& valid, int exit_status,
                              const std::string& console) {
  // ReadTree below compares everything in the directory, so a leftover file would fail the check.
  EmptyDir();
  WriteTree(inputs);
  RunResult run = Run({"pages.ref"});
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, exit_status);
  EXPECT_EQ(run.output, ConsoleText(kBanner + console));
  EXPECT_EQ(ReadTree(dir_), BatchTree(inputs, valid));
}

Tree BatchTree(const Tree& inputs, const std::vector<Record>& records,
               const std::set<std::string>& refused_c_files) {
  Tree tree = inputs;
  std::string head;
  std::string content;
  std::vector<CArrayNames> rows;
  std::set<std::string> c_files;  // written by an earlier record: a later one is refused
  for (const Record& r : records) {
    const bool image_only = r.c_file == "-" && r.array == "-";
    if (!image_only)
      rows.push_back(NamesOf(r));
    auto file = inputs.find(r.file);
    if (file == inputs.end())
      continue;
    // rows.back() is this record's own row, pushed above because it is not image-only. A refused
    // name never enters c_files.
    if (!image_only && refused_c_files.count(r.c_file) == 0 && c_files.insert(r.c_file).second)
      tree[r.c_file] = CArrayFile(rows.back(), file->second);
    // The offset is content's length before this file is appended: for TwoPages, 0 and then 11,
    // ten bytes plus the NUL, which the size leaves out.
    head += Entry(r.page, static_cast<uint32_t>(file->second.size()),
                  static_cast<uint32_t>(content.size()), Flag(r.compress_flag),
                  Flag(r.decompress_flag));
    content += file->second + '\0';
  }
  tree["tmp_head"] = head;
  tree["tmp_con"] = content;
  tree["hp_merge"] = Image(head, content);
  tree["hp_file.h"] = HeaderFile(rows);
  return tree;
}
