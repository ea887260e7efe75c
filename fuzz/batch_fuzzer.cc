// Fuzzes a whole batch run of the tool: reference list, C files, hp_merge and
// hp_file.h, in a fresh scratch directory for every input.
//
// Framing of an input: the bytes before the first "%%\n" are the reference
// list, written as "list"; each later "%%\n" ends one page file, written as p0,
// p1, p2 and p3 in turn, and p3 takes whatever is left.  Pages the input does
// not reach are not created, so a list naming them names missing files.  The
// list may also name files outside the scratch directory ("../x",
// "/etc/passwd"): reading them is what the tool does by design.
//
// After the run the checks are: the exit status is 0 exactly when every
// record was valid, its file could be read and was none of the tool's own,
// and its C file was written; hp_merge is a sound page image whose entries are
// exactly the valid records whose file could be read, in list order, each
// holding that file's bytes; tmp_head and tmp_con are the image's table and
// content area; every C file holds the bytes of the last record naming it, or
// is absent when that record failed; a C file name that is an input (the list
// or a page a record reads) leaves that input as it was; hp_file.h includes and lists every
// valid record; and no other file was left behind than the C files the list
// names.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "http/image_merger.h"
#include "http/reference_list.h"
#include "http/tool_driver.h"
#include "scratch_files.h"

namespace {

const char kPartSeparator[] = "%%\n";
const size_t kPartSeparatorLength = sizeof kPartSeparator - 1;
const size_t kPageCount = 4;

const char kListName[] = "list";
const char kHeadName[] = "tmp_head";
const char kContentName[] = "tmp_con";
const char kImageName[] = "hp_merge";
const char kIncludeName[] = "hp_file.h";

// Files outside the scratch directory are read whole by the tool; larger ones
// would only slow the run down without reaching new code.
const off_t kLargestOutsideSource = 64 * 1024;

// The page image's layout, written out here rather than taken from the code
// under test.
const char kSignatureField[] = "QZT Semiconductor Co., Ltd.";  // with its NUL: 28 bytes
const char kTagField[] = "HTML";                               // with its NUL: 5 bytes
const size_t kHeaderSizeAt = 33;
const size_t kContentSizeAt = 37;
const size_t kPreambleSize = 41;
const size_t kEntrySize = 32;
const size_t kEntryNameSize = 20;
const size_t kEntrySizeAt = 20;
const size_t kEntryOffsetAt = 24;
const size_t kEntryCompressedAt = 28;
const size_t kEntryDecompressedAt = 30;

// What the tool finds when a record's file is read.
enum SourceKind {
  kAbsent,      // missing, or not a regular file: the record adds no entry
  kFixedBytes,  // a file that keeps its bytes for the whole run
  kToolFile,    // one of the tool's own files: refused, the record adds no entry
};

struct Source {
  SourceKind kind;
  std::string bytes;  // kFixedBytes only
};

// A valid record of the list and what its file holds.
struct Expectation {
  ReferenceRecord record;
  Source source;
  bool c_file_refused;     // its name is an input or one of the tool's own files
  std::string bytes_read;  // what the tool read for it, once CheckImage has run
};

// What one input puts into the scratch directory.
struct Scene {
  std::string list;
  std::vector<std::string> pages;  // p0 .. in order, as many as the input reaches
};

Scene SplitInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  Scene scene;
  size_t end = input.find(kPartSeparator);
  scene.list = input.substr(0, end);
  while (end != std::string::npos) {
    size_t start = end + kPartSeparatorLength;
    end =
        scene.pages.size() + 1 < kPageCount ? input.find(kPartSeparator, start) : std::string::npos;
    scene.pages.push_back(input.substr(start, end == std::string::npos ? end : end - start));
  }
  return scene;
}

std::string PageName(size_t index) {
  return "p" + std::to_string(index);
}

// The valid records of the list in the current directory, as the tool reads
// them; *invalid_count is set to the number of the others.
std::vector<ReferenceRecord> ValidRecords(unsigned* invalid_count) {
  FILE* fp_ref = OpenReferenceList(kListName);
  FUZZ_CHECK(fp_ref != NULL);
  std::vector<ReferenceRecord> records;
  *invalid_count = 0;
  ReferenceRecord record;
  char problem[kProblemTextSize];
  RecordResult result;
  while ((result = ReadRecord(fp_ref, &record, problem)) != kNoMoreRecords) {
    if (result == kRecordRead) {
      records.push_back(record);
    } else {
      ++*invalid_count;
    }
  }
  fclose(fp_ref);
  return records;
}

// The C file names the fuzzer lets the tool write.  The tool writes a C file
// where the list says, "../x" and "/tmp/x" included; here every write must
// stay inside the scratch directory, so names with a directory part or a
// leading ".." are refused, and those ending in ".partial", which the tool
// gives its outputs while it writes them: overwriting them mid-run would
// leave the checks without a truth to compare with.
bool IsConfinedCFileName(const char* fname_dst) {
  if (strchr(fname_dst, '/') != NULL || strchr(fname_dst, '\\') != NULL ||
      strncmp(fname_dst, "..", 2) == 0) {
    return false;
  }
  const char kReplacementSuffix[] = ".partial";
  size_t length = strlen(fname_dst);
  return length < sizeof kReplacementSuffix - 1 ||
         strcmp(fname_dst + length - (sizeof kReplacementSuffix - 1), kReplacementSuffix) != 0;
}

bool IsToolFileName(const std::string& name) {
  const char* const kToolNames[] = {kHeadName, kContentName, kImageName, kIncludeName};
  for (const char* tool_name : kToolNames) {
    if (name == tool_name)
      return true;
  }
  return false;
}

// True when a C file of that name is refused: it is one of the run's inputs
// (input_names) or one of the tool's own files.  Sources outside the
// directory can take no confined C file name.
bool IsProtectedName(const std::string& name, const std::set<std::string>& input_names) {
  return input_names.count(name) != 0 || IsToolFileName(name);
}

// True when a C file of that name cannot be written at all: "." is the
// directory itself, and a word that starts with a NUL byte names no file.
bool IsUnwritableName(const std::string& name) {
  return name == "." || name.empty();
}

// Returns the name path has in the current directory, or "" when it lies
// elsewhere (or its directory does not exist).
std::string NameInCurrentDir(const char* path, const std::string& current_dir) {
  const char* slash = strrchr(path, '/');
  if (slash == NULL)
    return path;
  if (slash[1] == '\0')
    return "";
  std::string dir = slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
  char* resolved = realpath(dir.c_str(), NULL);
  if (resolved == NULL)
    return "";
  bool here = current_dir == resolved;
  free(resolved);
  return here ? slash + 1 : "";
}

// Reads a file outside the scratch directory as the tool opens it: an existing
// regular file, opened for update.  Returns false when it is too large, or
// holds other than its size says (as files below /proc do), so that the tool's
// two readings of it, by size and to its end, could differ.
bool ProbeOutsideSource(const char* path, Source* source) {
  source->kind = kAbsent;
  int fd = open(path, O_RDWR | O_NONBLOCK);
  if (fd < 0)
    return true;
  struct stat info;
  bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  bool fits = !usable || info.st_size <= kLargestOutsideSource;
  if (usable && fits) {
    source->bytes.resize(static_cast<size_t>(info.st_size));
    ssize_t got = source->bytes.empty() ? 0 : read(fd, &source->bytes[0], source->bytes.size());
    char beyond;
    fits = got == info.st_size && read(fd, &beyond, 1) == 0;
    source->kind = kFixedBytes;
  }
  close(fd);
  return fits;
}

// Works out what the tool will find as fname_real.  Returns false when the
// input must be refused: the file is a C file the run itself writes (its bytes
// change as the run goes on), or an outside file the fuzzer cannot read alike.
bool ClassifySource(const char* fname_real, const Scene& scene, const std::string& current_dir,
                    const std::set<std::string>& c_file_names,
                    const std::set<std::string>& input_names, Source* source) {
  std::string name = NameInCurrentDir(fname_real, current_dir);
  if (name.empty() && strchr(fname_real, '/') != NULL)
    return ProbeOutsideSource(fname_real, source);
  source->kind = kFixedBytes;
  if (name == kListName) {
    source->bytes = scene.list;
    return true;
  }
  for (size_t i = 0; i < scene.pages.size(); ++i) {
    if (name == PageName(i)) {
      source->bytes = scene.pages[i];
      return true;
    }
  }
  // The image and the header are the tool's own by their names, even before
  // they exist.
  source->kind = IsToolFileName(name) ? kToolFile : kAbsent;
  return c_file_names.count(name) == 0 || IsProtectedName(name, input_names);
}

// The names in the scratch directory of the run's inputs: the list, and every
// page that a valid record reads.
std::set<std::string> InputNames(const std::vector<ReferenceRecord>& records, const Scene& scene,
                                 const std::string& current_dir) {
  std::set<std::string> names = {kListName};
  for (const ReferenceRecord& record : records) {
    const std::string name = NameInCurrentDir(record.fname_real, current_dir);
    for (size_t i = 0; i < scene.pages.size(); ++i) {
      if (name == PageName(i))
        names.insert(name);
    }
  }
  return names;
}

// Reads the list just written and works out every valid record's source.
// Returns false when the input is refused (see the two rules above).
bool Expect(const Scene& scene, const std::string& current_dir,
            std::vector<Expectation>* expectations, std::set<std::string>* c_file_names,
            std::set<std::string>* input_names, unsigned* invalid_count) {
  std::vector<ReferenceRecord> records = ValidRecords(invalid_count);
  for (const ReferenceRecord& record : records) {
    if (!IsConfinedCFileName(record.fname_dst))
      return false;
    c_file_names->insert(record.fname_dst);
  }
  *input_names = InputNames(records, scene, current_dir);
  for (const ReferenceRecord& record : records) {
    Expectation expectation;
    expectation.record = record;
    expectation.c_file_refused = IsProtectedName(record.fname_dst, *input_names);
    if (!ClassifySource(record.fname_real, scene, current_dir, *c_file_names, *input_names,
                        &expectation.source)) {
      return false;
    }
    expectations->push_back(expectation);
  }
  return true;
}

// True when the tool writes the record's C file and its entry: a readable file
// of its own, and a C file name it may write.
bool RecordSucceeds(const Expectation& expectation) {
  return expectation.source.kind == kFixedBytes && !expectation.c_file_refused &&
         !IsUnwritableName(expectation.record.fname_dst);
}

uint32_t LittleEndian32(const std::string& bytes, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

int16_t LittleEndian16(const std::string& bytes, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Checks one entry of the image against the record it must come from, and
// keeps the bytes the record's file held when the tool read it.
void CheckEntry(const std::string& image, size_t index, uint32_t expected_offset,
                Expectation* expectation) {
  size_t entry_at = kPreambleSize + index * kEntrySize;
  size_t header_size = LittleEndian32(image, kHeaderSizeAt);
  const ReferenceRecord& record = expectation->record;

  std::string name(record.fname_src);
  name.resize(kEntryNameSize, '\0');
  FUZZ_CHECK(image.compare(entry_at, kEntryNameSize, name) == 0);
  FUZZ_CHECK(LittleEndian16(image, entry_at + kEntryCompressedAt) ==
             FlagValue(record.compress_flag));
  FUZZ_CHECK(LittleEndian16(image, entry_at + kEntryDecompressedAt) ==
             FlagValue(record.decompress_flag));

  uint32_t size = LittleEndian32(image, entry_at + kEntrySizeAt);
  uint32_t offset = LittleEndian32(image, entry_at + kEntryOffsetAt);
  FUZZ_CHECK(offset == expected_offset);
  size_t content_at = header_size + offset;
  FUZZ_CHECK(content_at + size < image.size());
  FUZZ_CHECK(image[content_at + size] == '\0');
  std::string content = image.substr(content_at, size);
  // Only a file of fixed bytes gets an entry: CheckImage skips the others.
  FUZZ_CHECK(expectation->source.kind == kFixedBytes);
  FUZZ_CHECK(content == expectation->source.bytes);
  expectation->bytes_read = content;
}

// Checks hp_merge in the current directory, and the temporary files it was
// built from.
void CheckImage(std::vector<Expectation>* expectations) {
  std::string image;
  FUZZ_CHECK(ReadWholeFile(kImageName, &image));
  FUZZ_CHECK(image.size() >= kPreambleSize);
  FUZZ_CHECK(image.compare(0, sizeof kSignatureField, kSignatureField, sizeof kSignatureField) ==
             0);
  FUZZ_CHECK(image.compare(sizeof kSignatureField, sizeof kTagField, kTagField, sizeof kTagField) ==
             0);
  size_t entries = 0;
  for (const Expectation& expectation : *expectations)
    entries += expectation.source.kind == kFixedBytes ? 1 : 0;
  uint32_t header_size = LittleEndian32(image, kHeaderSizeAt);
  uint32_t content_size = LittleEndian32(image, kContentSizeAt);
  FUZZ_CHECK(header_size == kPreambleSize + kEntrySize * entries);
  FUZZ_CHECK(image.size() == static_cast<size_t>(header_size) + content_size);

  size_t index = 0;
  uint32_t offset = 0;
  for (Expectation& expectation : *expectations) {
    if (expectation.source.kind != kFixedBytes)
      continue;
    CheckEntry(image, index, offset, &expectation);
    offset += LittleEndian32(image, kPreambleSize + index * kEntrySize + kEntrySizeAt) + 1;
    ++index;
  }
  FUZZ_CHECK(offset == content_size);

  std::string head;
  std::string content;
  FUZZ_CHECK(ReadWholeFile(kHeadName, &head));
  FUZZ_CHECK(ReadWholeFile(kContentName, &content));
  FUZZ_CHECK(image.compare(kPreambleSize, std::string::npos, head + content) == 0);
}

std::string UpperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads the array items of a C file from at, "0xHH, " each with line breaks
// and indents between, up to the closing "0x00" and its line end; sets at
// behind them.  Returns the bytes.
std::string ParseItems(const std::string& text, size_t* at) {
  std::string bytes;
  size_t i = *at;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n'))
      ++i;
    FUZZ_CHECK(i + 5 <= text.size() && text.compare(i, 2, "0x") == 0);
    int high = HexDigit(text[i + 2]);
    int low = HexDigit(text[i + 3]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    char after = text[i + 4];
    i += 5;
    if (after == '\n') {
      FUZZ_CHECK(high == 0 && low == 0);
      *at = i;
      return bytes;
    }
    FUZZ_CHECK(after == ',');
    bytes += static_cast<char>(high * 16 + low);
  }
}

// Checks one C file against the bytes of the record that last wrote it.
void CheckCFile(const Expectation& expectation) {
  const ReferenceRecord& record = expectation.record;
  std::string text;
  FUZZ_CHECK(ReadWholeFile(record.fname_dst, &text));
  std::string opening = std::string("char __far ") + record.array_name + "[] = {\n";
  size_t at = text.find(opening);
  FUZZ_CHECK(at != std::string::npos);
  at += opening.size();
  FUZZ_CHECK(ParseItems(text, &at) == expectation.bytes_read);
  const size_t kTargetUintMask = 0xFFFF;
  std::string trailer = "};\n\n#define " + UpperCase(record.array_name) + "_LEN  (unsigned int)" +
                        std::to_string(expectation.bytes_read.size() & kTargetUintMask) +
                        "\n\n\n/* End of " + record.fname_dst + " */";
  FUZZ_CHECK(text.compare(at, std::string::npos, trailer) == 0);
}

// Checks every C file the list names: each holds the bytes of the last record
// naming it, or is absent when that record failed (no older page may stay to
// be compiled); a name that is an input or one of the tool's own files is
// never written, and the list and every page no C file took keep their bytes.
void CheckCFiles(const Scene& scene, const std::vector<Expectation>& expectations,
                 const std::set<std::string>& c_file_names,
                 const std::set<std::string>& input_names) {
  std::string list;
  FUZZ_CHECK(ReadWholeFile(kListName, &list) && list == scene.list);
  for (size_t i = 0; i < scene.pages.size(); ++i) {
    const std::string name = PageName(i);
    if (c_file_names.count(name) != 0 && !IsProtectedName(name, input_names))
      continue;
    std::string page;
    FUZZ_CHECK(ReadWholeFile(name, &page) && page == scene.pages[i]);
  }
  for (const std::string& name : c_file_names) {
    if (IsUnwritableName(name) || IsProtectedName(name, input_names))
      continue;
    const Expectation* last = NULL;
    for (const Expectation& expectation : expectations) {
      if (name == expectation.record.fname_dst)
        last = &expectation;
    }
    if (RecordSucceeds(*last)) {
      CheckCFile(*last);
    } else {
      FUZZ_CHECK(access(name.c_str(), F_OK) != 0);
    }
  }
}

// Checks that hp_file.h has an include line and a table row for every valid
// record, in list order, and nothing else of either kind.
void CheckHeader(const std::vector<Expectation>& expectations) {
  std::string text;
  FUZZ_CHECK(ReadWholeFile(kIncludeName, &text));
  const std::string kIncludeStart = "#include \"";
  const std::string kRowStart = "    { \"";
  const std::string kClosingRow = "    { \"\", NULL, 0 }";
  std::vector<std::string> includes;
  std::vector<std::string> rows;
  size_t start = 0;
  size_t end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    std::string line = text.substr(start, end - start);
    if (line.compare(0, kIncludeStart.size(), kIncludeStart) == 0)
      includes.push_back(line);
    if (line.compare(0, kRowStart.size(), kRowStart) == 0 && line != kClosingRow)
      rows.push_back(line);
    start = end + 2;
  }
  FUZZ_CHECK(includes.size() == expectations.size());
  FUZZ_CHECK(rows.size() == expectations.size());
  for (size_t i = 0; i < expectations.size(); ++i) {
    const ReferenceRecord& record = expectations[i].record;
    FUZZ_CHECK(includes[i] == kIncludeStart + record.fname_dst + "\"");
    std::string row_start = kRowStart + record.fname_src + "\", ";
    std::string row_end = " " + UpperCase(record.array_name) + "_LEN },";
    FUZZ_CHECK(rows[i].compare(0, row_start.size(), row_start) == 0);
    FUZZ_CHECK(rows[i].size() >= row_end.size() &&
               rows[i].compare(rows[i].size() - row_end.size(), row_end.size(), row_end) == 0);
  }
  FUZZ_CHECK(text.find(kClosingRow + "\r\n};\r\n") != std::string::npos);
}

// Checks that the directory holds nothing but the inputs, the tool's own
// files and the C files the list names: no half-written replacement is left.
void CheckNothingElseLeft(const Scene& scene, const std::set<std::string>& c_file_names) {
  std::set<std::string> allowed = c_file_names;
  const char* const kKeptNames[] = {kListName, kHeadName, kContentName, kImageName, kIncludeName};
  allowed.insert(kKeptNames, kKeptNames + sizeof kKeptNames / sizeof kKeptNames[0]);
  for (size_t i = 0; i < scene.pages.size(); ++i)
    allowed.insert(PageName(i));
  std::vector<std::string> names;
  FUZZ_CHECK(ListDir(".", &names));
  for (const std::string& name : names) {
    if (allowed.count(name) == 0) {
      fprintf(stderr, "left behind: %s\n", name.c_str());
      FUZZ_CHECK(allowed.count(name) != 0);
    }
  }
}

// Runs the tool over the scene in the current directory and checks the result.
void RunAndCheck(const Scene& scene, const std::string& current_dir) {
  FUZZ_CHECK(WriteWholeFile(kListName, scene.list));
  for (size_t i = 0; i < scene.pages.size(); ++i)
    FUZZ_CHECK(WriteWholeFile(PageName(i), scene.pages[i]));

  std::vector<Expectation> expectations;
  std::set<std::string> c_file_names;
  std::set<std::string> input_names;
  unsigned invalid_count = 0;
  if (!Expect(scene, current_dir, &expectations, &c_file_names, &input_names, &invalid_count))
    return;
  bool every_record_succeeds = invalid_count == 0;
  for (const Expectation& expectation : expectations)
    every_record_succeeds = every_record_succeeds && RecordSucceeds(expectation);

  static char program[] = "tool";
  static char list_argument[sizeof kListName];
  memcpy(list_argument, kListName, sizeof kListName);
  char* argv[] = {program, list_argument, NULL};
  int status = ToolMain(2, argv);
  fflush(stdout);

  FUZZ_CHECK(status == (every_record_succeeds ? 0 : 1));
  CheckImage(&expectations);
  CheckCFiles(scene, expectations, c_file_names, input_names);
  CheckHeader(expectations);
  CheckNothingElseLeft(scene, c_file_names);
}

}  // namespace

// Under libFuzzer the tool's console output would only slow the run down.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  int null_fd = open("/dev/null", O_WRONLY);
  FUZZ_CHECK(null_fd >= 0 && dup2(null_fd, STDOUT_FILENO) >= 0);
  close(null_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deep enough that "../x" read from the list still lies in the scratch tree.
  static const std::string scratch = CreateScratchDir("batch_fuzzer", 4);
  static const std::string run_dir = scratch + "/run";
  // The key wait after a failed record waits only on a terminal: standard
  // input is none.  The fuzzer's own directory is kept to come back to.
  static int home_fd = -1;
  if (home_fd < 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    FUZZ_CHECK(null_fd >= 0 && dup2(null_fd, STDIN_FILENO) >= 0);
    close(null_fd);
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    FUZZ_CHECK(home_fd >= 0);
  }

  FUZZ_CHECK(mkdir(run_dir.c_str(), 0700) == 0);
  FUZZ_CHECK(chdir(run_dir.c_str()) == 0);
  RunAndCheck(SplitInput(data, size), run_dir);
  FUZZ_CHECK(fchdir(home_fd) == 0);
  FUZZ_CHECK(RemoveTree(run_dir));
  return 0;
}
