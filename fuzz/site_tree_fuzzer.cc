// Fuzzes the site walk and its readers: the lists it reads for the C files
// they name, the banner it looks for at the start of a C file, and the
// reader of the files it found.
//
// Framing of an input: the bytes before the first "%%\n" are a list,
// written as site/site.ref; the bytes after it (up to a second "%%\n", or
// the end) a C file, written as site/x.c.  Beside them lie the page a.htm
// and, for every record of the list whose C file word fits its field and is
// a plain name of the site's directory, a file of that name.
//
// The checks: the walk finds every file once, in the byte order of the
// paths, with no problem; the list is one of the tools' own files, and so is
// every C file a record of it names, and x.c exactly when a record names it
// or it begins with tool's banner; every other file is a page, and the
// reader gives each page's bytes as they were written.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "http/generated_c.h"
#include "http/record_fields.h"
#include "list_words.h"
#include "pageimg/site/site_tree.h"
#include "scratch_files.h"

namespace fs = std::filesystem;

namespace {

const char kPartSeparator[] = "%%\n";
const size_t kFieldsPerRecord = 6;
const size_t kCFileField = 4;
const char kPageBytes[] = "<p>a page</p>";

// True when word can be a file of the site's directory that no other file of
// the layout is: letters, digits, '_', '-' and '.', not begun with a '.'.
bool IsPlainName(const std::string& word) {
  if (word.empty() || word[0] == '.' || word == "site.ref" || word == "x.c" || word == "a.htm")
    return false;
  for (char c : word) {
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// The C files of the site's directory dir (its real path) that the records
// of the list name, as its words give them: the fifth word of every record,
// the last one's too when the list ends after it, as the reader holds it (cut
// to its field, and a name up to its first NUL), as a path below dir.
std::set<std::string> NamedCFiles(const std::string& list, const fs::path& dir) {
  const std::vector<std::string> words =
      SplitListWords(reinterpret_cast<const uint8_t*>(list.data()), list.size());
  std::set<std::string> named;
  for (size_t first = 0; first + kCFileField < words.size(); first += kFieldsPerRecord) {
    const std::string field = words[first + kCFileField].substr(0, kCFileNameLongest);
    const std::string c_file = field.substr(0, field.find('\0'));
    if (c_file.empty())
      continue;
    const fs::path below = (dir / c_file).lexically_normal().lexically_relative(dir);
    if (!below.empty() && *below.begin() != ".." && below != ".")
      named.insert(below.generic_string());
  }
  return named;
}

std::string ReadSiteFile(const std::string& dir, const SiteFile& file) {
  uint64_t length = 0;
  std::string problem;
  FILE* stream = OpenSiteFile(dir, file, &length, &problem);
  FUZZ_CHECK(stream != NULL);
  std::string bytes(static_cast<size_t>(length), '\0');
  FUZZ_CHECK(fread(&bytes[0], 1, bytes.size(), stream) == bytes.size());
  FUZZ_CHECK(fgetc(stream) == EOF);
  fclose(stream);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string scratch = CreateScratchDir("site_tree_fuzzer", 0);
  const std::string site = scratch + "/site";
  FUZZ_CHECK(RemoveTree(site));
  FUZZ_CHECK(mkdir(site.c_str(), 0700) == 0);

  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t list_end = input.find(kPartSeparator);
  const std::string list = input.substr(0, list_end);
  std::string c_file;
  if (list_end != std::string::npos) {
    const size_t start = list_end + strlen(kPartSeparator);
    c_file = input.substr(start, input.find(kPartSeparator, start) - start);
  }
  // Every file laid out, by its path, with its bytes.
  std::vector<std::pair<std::string, std::string>> laid_out = {
      {"a.htm", kPageBytes}, {"site.ref", list}, {"x.c", c_file}};
  const std::set<std::string> named = NamedCFiles(list, fs::canonical(site));
  for (const std::string& name : named) {
    if (IsPlainName(name))
      laid_out.push_back({name, "named by the list"});
  }
  for (const auto& file : laid_out)
    FUZZ_CHECK(WriteWholeFile(site + "/" + file.first, file.second));

  const SiteTree tree = WalkSiteTree(site, SiteTreeOptions());
  FUZZ_CHECK(tree.problems.empty());
  FUZZ_CHECK(tree.list_problem.empty());
  FUZZ_CHECK(tree.files.size() == laid_out.size());
  for (size_t i = 1; i < tree.files.size(); ++i)
    FUZZ_CHECK(tree.files[i - 1].path < tree.files[i].path);
  const bool tools_c_file =
      named.count("x.c") > 0 || StartsWithCFileBanner(c_file.data(), c_file.size());
  for (const SiteFile& file : tree.files) {
    const bool own =
        file.path == "site.ref" || (file.path == "x.c" ? tools_c_file : named.count(file.path) > 0);
    FUZZ_CHECK(file.kind == (own ? kToolsOwnFile : kSitePage));
    if (file.kind != kSitePage)
      continue;
    for (const auto& written : laid_out) {
      if (written.first == file.path)
        FUZZ_CHECK(ReadSiteFile(site, file) == written.second);
    }
  }
  return 0;
}
