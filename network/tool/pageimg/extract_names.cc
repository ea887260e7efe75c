#include "pageimg/extract_names.h"

#include <string.h>

#include <unordered_map>
#include <unordered_set>

#include "http/c_identifiers.h"
#include "http/record_fields.h"
#include "http/reference_list.h"
#include "http/run_plan.h"
#include "http/tool_files.h"

const char kExtractListName[] = "pages.ref";

namespace {

// The ".c" a C file name ends in.
const size_t kCFileSuffixLength = 2;
// The longest C file name without its ".c".
const size_t kCFileStemLongest = kCFileNameLongest - kCFileSuffixLength;
// What an array's length macro adds to its name, upper-cased.
const char kLengthMacroSuffix[] = "_LEN";

// A path as the file systems compare it: without regard to ASCII letter case,
// so that the files and the list come out alike on every file system.
std::string Folded(const std::string& path) {
  std::string folded = path;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
#ifdef _WIN32
  // Windows drops the trailing dots of each part of a name as it opens it:
  // "page." is the file "page", which a second entry must not overwrite.
  std::string parts;
  size_t start = 0;
  while (start <= folded.size()) {
    size_t end = folded.find('/', start);
    if (end == std::string::npos)
      end = folded.size();
    size_t kept = end;
    while (kept > start && folded[kept - 1] == '.')
      --kept;
    parts.append(folded, start, kept - start);
    if (end < folded.size())
      parts += '/';
    start = end + 1;
  }
  folded = parts;
#endif
  return folded;
}

std::string UpperCased(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// True when the part (of a path) is a name Windows opens a device for, with
// any extension and blanks before it.
bool IsDeviceName(const std::string& part) {
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  std::string stem = Folded(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ')
    stem.pop_back();
  for (const char* device : kDevices) {
    if (stem == device)
      return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// Returns true when name is a word a reference list can hold: no byte of it
// ends a word, and no Ctrl-Z ends the list.
bool ListCanHold(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (EndsListWord(static_cast<unsigned char>(*c)))
      return false;
  }
  return true;
}

// The variants of a base name, numbered from 1 (the base itself), and the
// next number to try for each base.  A name once taken stays taken, so the
// numbers below a base's next one need no second try: each entry of a name
// shared by thousands finds its variant in a step or two.
typedef std::unordered_map<std::string, unsigned> NextNumbers;

// Returns the first number from the base's next one on for which is_free
// holds, and makes the one after it the next.
unsigned FreeNumber(NextNumbers* next, const std::string& base_key,
                    const std::function<bool(unsigned)>& is_free) {
  unsigned& number = (*next)[base_key];
  if (number == 0)
    number = 1;
  while (!is_free(number))
    ++number;
  return number++;
}

// "index-2.html" for "css/index.html" numbered 2: the number goes before the
// extension of the last part.
std::string NumberedFile(const std::string& base, unsigned number) {
  if (number == 1)
    return base;
  const size_t last_part = base.rfind('/') + 1;  // 0 without a '/'
  const size_t dot = base.rfind('.');
  const std::string suffix = "-" + std::to_string(number);
  if (dot == std::string::npos || dot <= last_part)
    return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

// The file of an entry before it is made unique: its name with the bytes no
// file system takes alike (control bytes, blanks, <>"|?*) as '_'.
std::string FileBase(const char* entry_name) {
  std::string base = entry_name;
  for (char& c : base) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || strchr(" <>\"|?*", c) != NULL)
      c = '_';
  }
  return base;
}

// The array of an entry before it is made unique: its name with every byte
// but letters and digits as '_', starting with a letter, and no keyword of C
// or of the 16-bit compilers.
std::string ArrayBase(const char* entry_name) {
  std::string base;
  for (const char* c = entry_name; *c != '\0'; ++c) {
    bool alphanumeric =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    base += alphanumeric ? *c : '_';
  }
  const ArrayNameProblem problem = ArrayNameProblemOf(base.c_str());
  if (!((base[0] >= 'a' && base[0] <= 'z') || (base[0] >= 'A' && base[0] <= 'Z')) ||
      problem == kKeywordOfC || problem == kKeywordOf16BitCompilers) {
    base = "page_" + base;
  }
  return base;
}

// What an entry gives pages.ref, as tool would judge its record: no record
// for a name no list word can hold, and a page of the image only where
// hp_file.h or a far array could not take it.
ListedAs ListedAsOf(const ImageEntry& entry, const std::string& file) {
  if (!ListCanHold(entry.name))
    return kLeftOutOfList;
  char refusal[kRefusalTextSize];
  if (PageNameRefusal(entry.name, refusal) ||
      FarArrayRefusal(entry.name, file.c_str(), entry.size, refusal))
    return kListedImageOnly;
  return kListedCompiled;
}

// Every name taken so far: files and directories below DIR (C files among
// them) folded, and arrays with their length macros upper-cased, as the
// preprocessor sees them beside each other in hp_file.h.
struct TakenNames {
  std::unordered_set<std::string> paths;
  NextNumbers path_numbers;
  std::unordered_set<std::string> identifiers;
  NextNumbers array_numbers;
  NextNumbers c_file_numbers;
};

// base with its first part, where that is a directory that would take the
// name of pages.ref or of one of tool's own files, numbered clear of them:
// tool could not write its file, nor extract its list.
std::string ClearOfOwnNames(const std::string& base,
                            const std::unordered_set<std::string>& own_names) {
  const size_t slash = base.find('/');
  if (slash == std::string::npos || own_names.count(Folded(base.substr(0, slash))) == 0)
    return base;
  const std::string directory = base.substr(0, slash);
  unsigned number = 2;
  while (own_names.count(Folded(NumberedFile(directory, number))) > 0)
    ++number;
  return NumberedFile(directory, number) + base.substr(slash);
}

void TakeDirectories(const std::string& file, TakenNames* taken) {
  for (size_t slash = file.find('/'); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    taken->paths.insert(Folded(file.substr(0, slash)));
  }
}

std::string ChooseFile(const std::string& base, const IsRunInput& is_input, TakenNames* taken) {
  const unsigned number = FreeNumber(&taken->path_numbers, Folded(base), [&](unsigned n) {
    const std::string name = NumberedFile(base, n);
    return taken->paths.count(Folded(name)) == 0 && !is_input(name);
  });
  const std::string name = NumberedFile(base, number);
  taken->paths.insert(Folded(name));
  return name;
}

// The array of the page: its base, numbered where tool would refuse it or an
// earlier array or length macro takes it.
std::string ChooseArray(const char* page, const std::string& base, TakenNames* taken) {
  auto numbered = [&](unsigned n) { return n == 1 ? base : base + "_" + std::to_string(n); };
  const unsigned number = FreeNumber(&taken->array_numbers, UpperCased(base), [&](unsigned n) {
    const std::string name = numbered(n);
    const std::string upper = UpperCased(name);
    char refusal[kRefusalTextSize];
    return !ArrayNameRefusal(page, name.c_str(), refusal) && taken->identifiers.count(upper) == 0 &&
           taken->identifiers.count(upper + kLengthMacroSuffix) == 0;
  });
  const std::string name = numbered(number);
  taken->identifiers.insert(UpperCased(name));
  taken->identifiers.insert(UpperCased(name) + kLengthMacroSuffix);
  return name;
}

// The C file of the page's array: its name cut to fit with ".c", numbered
// where that is taken.  The cut name alone decides the variants, so it is
// their base; an array's letters, digits and '_' are nothing tool refuses.
std::string ChooseCFile(const std::string& array, const IsRunInput& is_input,
                        const IsUsersFile& is_users_file, TakenNames* taken) {
  const std::string stem = array.substr(0, kCFileStemLongest);
  auto numbered = [&](unsigned n) {
    const std::string suffix = n == 1 ? "" : "_" + std::to_string(n);
    return stem.substr(0, kCFileStemLongest - suffix.size()) + suffix + ".c";
  };
  const unsigned number = FreeNumber(&taken->c_file_numbers, Folded(stem), [&](unsigned n) {
    const std::string name = numbered(n);
    return taken->paths.count(Folded(name)) == 0 && !is_input(name) && !is_users_file(name);
  });
  const std::string name = numbered(number);
  taken->paths.insert(Folded(name));
  return name;
}

}  // namespace

const char* UnsafeEntryName(const char* name) {
  if (strchr(name, '\\') != NULL)
    return "it holds a backslash, a path separator on Windows";
  if (strchr(name, ':') != NULL)
    return "it holds a drive or stream colon";
  const std::string path = name;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part.empty())
      return "a part of its path is empty (a '/' at its start or end, or two in a row)";
    if (part.find_first_not_of('.') == std::string::npos)
      return "a part of its path names a directory (\".\", \"..\" or dots alone)";
    if (IsDeviceName(part))
      return "a part of its path is a device name";
    if (end == std::string::npos)
      return NULL;
    start = end + 1;
  }
}

std::vector<EntryNames> ChooseEntryNames(const std::vector<ImageEntry>& entries,
                                         const IsRunInput& is_input,
                                         const IsUsersFile& is_users_file) {
  TakenNames taken;
  taken.paths.insert(Folded(kExtractListName));
  for (size_t i = 0; i < kToolFileCount; ++i)
    taken.paths.insert(Folded(kToolFiles[i]));
  const std::unordered_set<std::string> own_names = taken.paths;
  // Directories first, so that a path keeps its directories and a file of
  // the same name is numbered instead; then files, so that no C file takes
  // the name of a page.
  std::vector<std::string> bases;
  bases.reserve(entries.size());
  for (const ImageEntry& entry : entries) {
    bases.push_back(ClearOfOwnNames(FileBase(entry.name), own_names));
    TakeDirectories(bases.back(), &taken);
  }
  std::vector<EntryNames> names(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    names[i].file = ChooseFile(bases[i], is_input, &taken);
  for (size_t i = 0; i < entries.size(); ++i) {
    EntryNames& entry_names = names[i];
    entry_names.listed = ListedAsOf(entries[i], entry_names.file);
    if (entry_names.listed != kListedCompiled)
      continue;
    entry_names.array = ChooseArray(entries[i].name, ArrayBase(entries[i].name), &taken);
    entry_names.c_file = ChooseCFile(entry_names.array, is_input, is_users_file, &taken);
  }
  return names;
}
