// Fuzzes a whole batch run of the tool: reference list, C files, hp_merge and
// hp_file.h, in a fresh scratch directory for every input.
//
// Framing of an input: when it holds "%%plant\n", the bytes behind the last
// one say what else to lay out, one line each, and are cut off first:
// "link NAME TARGET" makes NAME, one of the tool's own files, a symbolic link
// to TARGET (a name in the directory); "file NAME" makes a regular file NAME,
// holding its own name, that is named like a temporary (STEM.XXXXXX.partial).
// Of the rest, the bytes before the first "%%\n" are the reference list,
// written as "list"; each later "%%\n" ends one page file, written as p0, p1,
// p2 and p3 in turn, and p3 takes whatever is left.  Pages the input does not
// reach are not created, so a list naming them names missing files.  The
// list may also name files outside the scratch directory ("../x",
// "/etc/passwd"): reading them is what the tool does by design.
//
// The oracle works the verdict on every record out on its own, from the
// rules as the README states them, never from the code under test.  After
// the run the checks are: when one of the tool's own files links to an input
// of the run, exit status 1 and every file as it was; otherwise the exit
// status is 0 exactly when every record was valid and none failed (its file
// read, none of the tool's own, its C file written and its names ones the
// compiler takes, no earlier record's C file, array or length macro repeated,
// a page a far array holds); hp_merge is a sound page image whose entries are
// exactly those of the records that add one, in list order; tmp_head and
// tmp_con are the image's table and content area; every C file holds the
// bytes of the first record naming it, or is absent when that record failed;
// a C file name that is an input (the list or a page a record reads) leaves
// that input as it was, as every input stays; hp_file.h includes and lists
// every record with a C file; a temporary's name is swept only when it is no
// input; and no other file was left behind than the C files the list names.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "http/reference_list.h"
#include "http/tool_driver.h"
#include "scratch_files.h"
#include "sound_image_check.h"

namespace {

const char kPartSeparator[] = "%%\n";
const size_t kPartSeparatorLength = sizeof kPartSeparator - 1;
const char kPlantSeparator[] = "%%plant\n";
const size_t kPageCount = 4;

const char kListName[] = "list";
const char kHeadName[] = "tmp_head";
const char kContentName[] = "tmp_con";
const char kImageName[] = "hp_merge";
const char kIncludeName[] = "hp_file.h";
const char* const kToolNames[] = {kHeadName, kContentName, kImageName, kIncludeName};

// Files outside the scratch directory are read whole by the tool; larger ones
// would only slow the run down without reaching new code.
const off_t kLargestOutsideSource = 64 * 1024;

// The largest page a far array holds, and the word of a page of the image
// only, as the README states them.
const size_t kFarArrayLargest = 65535;
const char kImageOnly[] = "-";

// What the tool finds when a record's file is read.
enum SourceKind {
  kAbsent,      // missing, or not a regular file: the record adds no entry
  kFixedBytes,  // a file that keeps its bytes for the whole run
  kToolFile,    // one of the tool's own files: refused, the record adds no entry
};

struct Source {
  SourceKind kind;
  std::string bytes;  // kFixedBytes only
  std::string name;   // in the scratch directory, links followed; "" elsewhere
};

// A record of the list that is not skipped, and what the run makes of it.
struct Expectation {
  ReferenceRecord record;
  bool image_only;  // "-" for both C file and array
  Source source;
  bool c_file_protected;  // its name is an input or one of the tool's own files
  bool names_refused;     // a name the compilers or hp_file.h cannot take
  bool repeats;           // an earlier record's C file, array or length macro
};

// What one input puts into the scratch directory.
struct Scene {
  std::string list;
  std::vector<std::string> pages;            // p0 .. in order, as many as the input reaches
  std::map<std::string, std::string> links;  // own file -> target
  std::set<std::string> planted;             // files named like temporaries
};

bool IsToolFileName(const std::string& name) {
  for (const char* tool_name : kToolNames) {
    if (name == tool_name)
      return true;
  }
  return false;
}

std::string PageName(size_t index) {
  return "p" + std::to_string(index);
}

// True when name is STEM.XXXXXX.partial with a non-empty STEM of no '/' and
// no NUL and six letters or digits, as the tool names its temporaries; sets
// *stem.
bool IsTemporaryName(const std::string& name, std::string* stem) {
  const std::string kSuffix = ".partial";
  const size_t kTail = 1 + 6 + kSuffix.size();
  if (name.size() <= kTail || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
      name[name.size() - kTail] != '.')
    return false;
  for (size_t i = name.size() - kTail + 1; i < name.size() - kSuffix.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  }
  *stem = name.substr(0, name.size() - kTail);
  return true;
}

// Longest name planted or linked to: with the ".XXXXXX.partial" of the run's
// temporaries a name stays within what a directory entry takes.
const size_t kLongestPlantedName = 200;

// Reads the planting lines.  Links go from the tool's own names to plain
// names of the directory that are no own name; files are named like
// temporaries.
void ReadPlanting(const std::string& text, Scene* scene) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, name, target;
    words >> kind >> name;
    std::string stem;
    if (kind == "link" && words >> target && IsToolFileName(name) && !IsToolFileName(target) &&
        target.find('\0') == std::string::npos && target.size() <= kLongestPlantedName &&
        target.find('/') == std::string::npos && target != "." && target != "..") {
      scene->links[name] = target;
    } else if (kind == "file" && name.size() <= kLongestPlantedName &&
               IsTemporaryName(name, &stem)) {
      scene->planted.insert(name);
    }
  }
}

Scene SplitInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  Scene scene;
  const size_t plant = input.rfind(kPlantSeparator);
  if (plant != std::string::npos) {
    ReadPlanting(input.substr(plant + sizeof kPlantSeparator - 1), &scene);
    input.resize(plant);
  }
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

// The records of the list in the current directory, as the tool reads them;
// *invalid_count is set to the number of the others.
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
// regular file, opened for reading.  Returns false when it is too large, or
// holds other than its size says (as files below /proc do), so that the tool's
// two readings of it, by size and to its end, could differ.
bool ProbeOutsideSource(const char* path, Source* source) {
  source->kind = kAbsent;
  int fd = open(path, O_RDONLY | O_NONBLOCK);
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

// The bytes of the file name in the scene, when it is one the input made.
bool SceneFile(const Scene& scene, const std::string& name, std::string* bytes) {
  if (name == kListName) {
    *bytes = scene.list;
    return true;
  }
  for (size_t i = 0; i < scene.pages.size(); ++i) {
    if (name == PageName(i)) {
      *bytes = scene.pages[i];
      return true;
    }
  }
  if (scene.planted.count(name) != 0) {
    *bytes = name;
    return true;
  }
  return false;
}

// The name a name of the directory ends at: a planted link's target.
std::string Followed(const Scene& scene, const std::string& name) {
  auto link = scene.links.find(name);
  return link == scene.links.end() ? name : link->second;
}

// Works out what the tool will find as fname_real.  Returns false when the
// input must be refused: the file is a C file the run itself writes (its bytes
// change as the run goes on), or an outside file the fuzzer cannot read alike.
bool ClassifySource(const char* fname_real, const Scene& scene, const std::string& current_dir,
                    const std::set<std::string>& c_file_names, Source* source) {
  const std::string name = NameInCurrentDir(fname_real, current_dir);
  source->name = "";
  if (name.empty() && strchr(fname_real, '/') != NULL)
    return ProbeOutsideSource(fname_real, source);
  // The tool's own files are the tool's own by their names, even before they
  // exist and whatever they link to.
  if (IsToolFileName(name)) {
    source->kind = kToolFile;
    source->name = Followed(scene, name);
    return true;
  }
  source->name = name;
  source->kind = SceneFile(scene, name, &source->bytes) ? kFixedBytes : kAbsent;
  // Where an own file links to nothing yet, the run itself writes that file.
  for (const auto& link : scene.links) {
    if (source->kind == kAbsent && link.second == name)
      source->kind = kToolFile;
  }
  return c_file_names.count(name) == 0;
}

bool IsLetterOrUnderscore(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The array names the compilers refuse, as the README lists them.
bool IsRefusedArrayName(const std::string& name) {
  if (name.empty() || !IsLetterOrUnderscore(name[0]))
    return true;
  for (char c : name) {
    if (!IsLetterOrUnderscore(c) && !(c >= '0' && c <= '9'))
      return true;
  }
  static const std::set<std::string> kRefused = [] {
    std::set<std::string> words = {"auto",
                                   "break",
                                   "case",
                                   "char",
                                   "const",
                                   "continue",
                                   "default",
                                   "do",
                                   "double",
                                   "else",
                                   "enum",
                                   "extern",
                                   "float",
                                   "for",
                                   "goto",
                                   "if",
                                   "inline",
                                   "int",
                                   "long",
                                   "register",
                                   "restrict",
                                   "return",
                                   "short",
                                   "signed",
                                   "sizeof",
                                   "static",
                                   "struct",
                                   "switch",
                                   "typedef",
                                   "union",
                                   "unsigned",
                                   "void",
                                   "volatile",
                                   "while",
                                   "_Alignas",
                                   "_Alignof",
                                   "_Atomic",
                                   "_Bool",
                                   "_Complex",
                                   "_Generic",
                                   "_Imaginary",
                                   "_Noreturn",
                                   "_Static_assert",
                                   "_Thread_local",
                                   "HTTPS_FileIndex",
                                   "HTTPS_FileStaticTable",
                                   "NULL"};
    for (const char* word : {"far", "near", "huge", "interrupt", "cdecl", "pascal", "asm"}) {
      words.insert(word);
      words.insert(std::string("_") + word);
      words.insert(std::string("__") + word);
    }
    return words;
  }();
  return kRefused.count(name) != 0;
}

// True when text holds what breaks a C string or comment of hp_file.h or a
// banner: '"', a backslash (when it counts), a control byte, or "*/".
bool BreaksCText(const std::string& text, bool backslash_breaks) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || (backslash_breaks && c == '\\') || c < 0x20 || c == 0x7F ||
        (c == '*' && i + 1 < text.size() && text[i + 1] == '/'))
      return true;
  }
  return false;
}

std::string UpperCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Marks every record whose C file, array name or length macro an earlier
// record with a C file already has.
void FindRepeats(std::vector<Expectation>* expectations) {
  std::set<std::string> c_files;
  std::set<std::string> symbols;
  for (Expectation& expectation : *expectations) {
    if (expectation.image_only)
      continue;
    const std::string array = expectation.record.array_name;
    const std::string macro = UpperCase(array) + "_LEN";
    expectation.repeats = c_files.count(expectation.record.fname_dst) != 0 ||
                          symbols.count(array) != 0 || symbols.count(macro) != 0;
    c_files.insert(expectation.record.fname_dst);
    symbols.insert(array);
    symbols.insert(macro);
  }
}

// True when the record adds its image entry.
bool AddsEntry(const Expectation& expectation) {
  return expectation.source.kind == kFixedBytes;
}

// True when the record is refused before its C file is written.
bool CFileRefused(const Expectation& expectation) {
  return expectation.c_file_protected || expectation.names_refused || expectation.repeats ||
         (expectation.source.kind == kFixedBytes &&
          expectation.source.bytes.size() > kFarArrayLargest);
}

// True when the tool writes the record's C file (a record of the image only
// has none) and its entry.
bool RecordSucceeds(const Expectation& expectation) {
  if (expectation.source.kind != kFixedBytes)
    return false;
  return expectation.image_only ||
         (!CFileRefused(expectation) && !IsUnwritableName(expectation.record.fname_dst));
}

// The outcome the oracle works out for one scene.
struct Plan {
  std::vector<Expectation> expectations;  // every record not skipped
  std::set<std::string> c_file_names;     // of the records with a C file
  std::set<std::string> inputs;           // names in the directory a run reads
  unsigned invalid_count;
  bool refused;  // an own file links to an input: nothing is written
};

// Reads the list just written and works out every record's outcome.
// Returns false when the input is refused (see the rules above).
bool Expect(const Scene& scene, const std::string& current_dir, Plan* plan) {
  const std::vector<ReferenceRecord> records = ValidRecords(&plan->invalid_count);
  std::vector<ReferenceRecord> kept;
  for (const ReferenceRecord& record : records) {
    const bool c_file_dash = strcmp(record.fname_dst, kImageOnly) == 0;
    const bool array_dash = strcmp(record.array_name, kImageOnly) == 0;
    if (c_file_dash != array_dash) {
      ++plan->invalid_count;
      continue;
    }
    kept.push_back(record);
    if (c_file_dash)
      continue;
    if (!IsConfinedCFileName(record.fname_dst))
      return false;
    plan->c_file_names.insert(record.fname_dst);
  }
  plan->inputs.insert(kListName);
  for (const ReferenceRecord& record : kept) {
    Expectation expectation = {};
    expectation.record = record;
    expectation.image_only = strcmp(record.fname_dst, kImageOnly) == 0;
    if (!ClassifySource(record.fname_real, scene, current_dir, plan->c_file_names,
                        &expectation.source))
      return false;
    if (!expectation.source.name.empty() && expectation.source.kind != kAbsent)
      plan->inputs.insert(expectation.source.name);
    plan->expectations.push_back(expectation);
  }
  // A link from an own file to a C file or to another link's target would
  // have the run write one file twice: no truth to compare with.
  std::set<std::string> targets;
  for (const auto& link : scene.links) {
    if (plan->c_file_names.count(link.second) != 0 || !targets.insert(link.second).second ||
        scene.planted.count(link.second) != 0)
      return false;
    std::string bytes;
    if (SceneFile(scene, link.second, &bytes) && plan->inputs.count(link.second) != 0)
      plan->refused = true;
  }
  for (Expectation& expectation : plan->expectations) {
    const ReferenceRecord& record = expectation.record;
    if (expectation.image_only)
      continue;
    expectation.c_file_protected =
        plan->inputs.count(record.fname_dst) != 0 || IsToolFileName(record.fname_dst);
    expectation.names_refused = BreaksCText(record.fname_src, true) ||
                                BreaksCText(record.fname_dst, false) ||
                                IsRefusedArrayName(record.array_name);
  }
  FindRepeats(&plan->expectations);
  return true;
}

// Every entry of the directory, links as their targets, files as their bytes.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> entries;
  std::vector<std::string> names;
  FUZZ_CHECK(ListDir(".", &names));
  for (const std::string& name : names) {
    char target[4096];
    const ssize_t length = readlink(name.c_str(), target, sizeof target);
    std::string content;
    if (length >= 0) {
      entries[name] = "link to " + std::string(target, static_cast<size_t>(length));
    } else {
      FUZZ_CHECK(ReadWholeFile(name, &content));
      entries[name] = content;
    }
  }
  return entries;
}

// Checks hp_merge in the current directory, and the temporary files it was
// built from.
void CheckImage(const Plan& plan) {
  std::vector<ExpectedEntry> entries;
  for (const Expectation& expectation : plan.expectations) {
    if (AddsEntry(expectation)) {
      const ReferenceRecord& record = expectation.record;
      entries.push_back({record.fname_src, expectation.source.bytes,
                         FlagValue(record.compress_flag), FlagValue(record.decompress_flag)});
    }
  }
  std::string image;
  FUZZ_CHECK(ReadWholeFile(kImageName, &image));
  const std::string problem = SoundImageProblem(image, entries);
  if (!problem.empty())
    fprintf(stderr, "hp_merge: %s\n", problem.c_str());
  FUZZ_CHECK(problem.empty());
  std::string head;
  std::string content;
  FUZZ_CHECK(ReadWholeFile(kHeadName, &head));
  FUZZ_CHECK(ReadWholeFile(kContentName, &content));
  const size_t kPreambleSize = 41;
  FUZZ_CHECK(image.compare(kPreambleSize, std::string::npos, head + content) == 0);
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

// Checks one C file against the bytes of the record that wrote it.
void CheckCFile(const Expectation& expectation) {
  const ReferenceRecord& record = expectation.record;
  std::string text;
  FUZZ_CHECK(ReadWholeFile(record.fname_dst, &text));
  std::string opening = std::string("char __far ") + record.array_name + "[] = {\n";
  size_t at = text.find(opening);
  FUZZ_CHECK(at != std::string::npos);
  at += opening.size();
  const std::string& bytes = expectation.source.bytes;
  FUZZ_CHECK(ParseItems(text, &at) == bytes);
  std::string trailer = "};\n\n#define " + UpperCase(record.array_name) + "_LEN  (unsigned int)" +
                        std::to_string(bytes.size()) + "\n\n\n/* End of " + record.fname_dst +
                        " */";
  FUZZ_CHECK(text.compare(at, std::string::npos, trailer) == 0);
}

// Checks every C file the list names: each holds the bytes of the first
// record naming it, or is absent when that record failed (no older page may
// stay to be compiled); a name that is an input or one of the tool's own
// files is never written, and the list, every page a record reads and every
// planted file that stays keep their bytes.
void CheckCFiles(const Scene& scene, const Plan& plan) {
  std::string list;
  FUZZ_CHECK(ReadWholeFile(kListName, &list) && list == scene.list);
  std::set<std::string> targets;
  for (const auto& link : scene.links)
    targets.insert(link.second);
  for (size_t i = 0; i < scene.pages.size(); ++i) {
    const std::string name = PageName(i);
    const bool written = plan.c_file_names.count(name) != 0 && plan.inputs.count(name) == 0;
    // A link of an own file to a page no record reads is written through.
    if (written || (targets.count(name) != 0 && plan.inputs.count(name) == 0))
      continue;
    std::string page;
    FUZZ_CHECK(ReadWholeFile(name, &page) && page == scene.pages[i]);
  }
  for (const std::string& name : plan.c_file_names) {
    if (IsUnwritableName(name) || plan.inputs.count(name) != 0 || IsToolFileName(name))
      continue;
    const Expectation* first = NULL;
    for (const Expectation& expectation : plan.expectations) {
      if (!expectation.image_only && name == expectation.record.fname_dst) {
        first = &expectation;
        break;
      }
    }
    if (RecordSucceeds(*first)) {
      CheckCFile(*first);
    } else {
      FUZZ_CHECK(access(name.c_str(), F_OK) != 0);
    }
  }
}

// Checks that hp_file.h has an include line and a table row for every record
// with a C file, in list order, and nothing else of either kind.
void CheckHeader(const Plan& plan) {
  std::vector<const ReferenceRecord*> listed;
  for (const Expectation& expectation : plan.expectations) {
    if (!expectation.image_only)
      listed.push_back(&expectation.record);
  }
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
  FUZZ_CHECK(includes.size() == listed.size());
  FUZZ_CHECK(rows.size() == listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const ReferenceRecord& record = *listed[i];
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
// files, the C files the list names, what the own files link to, and the
// planted files that are inputs or no output's temporaries: no half-written
// replacement is left, and the sweep took no input.
void CheckWhatIsLeft(const Scene& scene, const Plan& plan) {
  std::set<std::string> outputs;
  for (const Expectation& expectation : plan.expectations) {
    if (!expectation.image_only)
      outputs.insert(Followed(scene, expectation.record.fname_dst));
  }
  outputs.insert(Followed(scene, kImageName));
  outputs.insert(Followed(scene, kIncludeName));
  std::set<std::string> allowed = plan.c_file_names;
  allowed.insert(kListName);
  for (const char* name : kToolNames)
    allowed.insert(name);
  for (size_t i = 0; i < scene.pages.size(); ++i)
    allowed.insert(PageName(i));
  for (const auto& link : scene.links)
    allowed.insert(link.second);
  for (const std::string& name : scene.planted) {
    std::string stem;
    FUZZ_CHECK(IsTemporaryName(name, &stem));
    const bool swept = outputs.count(stem) != 0 && plan.inputs.count(name) == 0;
    std::string bytes;
    if (swept) {
      FUZZ_CHECK(access(name.c_str(), F_OK) != 0);
    } else {
      FUZZ_CHECK(ReadWholeFile(name, &bytes) && bytes == name);
      allowed.insert(name);
    }
  }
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
  for (const std::string& name : scene.planted)
    FUZZ_CHECK(WriteWholeFile(name, name));
  for (const auto& link : scene.links)
    FUZZ_CHECK(symlink(link.second.c_str(), link.first.c_str()) == 0);

  Plan plan = {};
  if (!Expect(scene, current_dir, &plan))
    return;
  bool every_record_succeeds = plan.invalid_count == 0;
  for (const Expectation& expectation : plan.expectations)
    every_record_succeeds = every_record_succeeds && RecordSucceeds(expectation);
  const std::map<std::string, std::string> before = Snapshot();

  static char program[] = "tool";
  static char list_argument[sizeof kListName];
  memcpy(list_argument, kListName, sizeof kListName);
  char* argv[] = {program, list_argument, NULL};
  int status = ToolMain(2, argv);
  fflush(stdout);

  if (plan.refused) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(Snapshot() == before);
    return;
  }
  FUZZ_CHECK(status == (every_record_succeeds ? 0 : 1));
  CheckImage(plan);
  CheckCFiles(scene, plan);
  CheckHeader(plan);
  CheckWhatIsLeft(scene, plan);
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
