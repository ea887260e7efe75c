#include "pageimg/site/stage_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "io/file_identity.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/output.h"
#include "pageimg/page_bytes/page_text.h"
#include "pageimg/site/path_names.h"

const char kStageRecordName[] = ".pageimg-stage.json";

namespace {

// True when path is one that a record may name: relative, '/'-joined, every
// part a name (no "", "." or ".."), so that it lies below OUT.
bool IsPlainRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos ||
      path.find('\\') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (slash == std::string::npos)
      return true;
    start = slash + 1;
  }
}

// Whether the file at path holds exactly bytes: read as it is, no link
// followed.
bool Holds(const std::string& path, const std::string& bytes) {
  uint64_t length = 0;
  FILE* stream = OpenForReadingNoLink(path.c_str(), &length);
  if (stream == NULL)
    return false;
  std::string held(length == bytes.size() ? bytes.size() : 0, '\0');
  const bool same = length == bytes.size() &&
                    fread(&held[0], 1, held.size(), stream) == held.size() && held == bytes;
  fclose(stream);
  return same;
}

// Sets *kind to what the name path itself is.  Returns false, with errno
// set, when it cannot be looked at.
bool KindOfName(const std::string& path, PathKind* kind) {
  FileIdentity identity;
  return LookAtName(path.c_str(), kind, &identity);
}

// True when a file, a directory or a link is at the name path.
bool NameExists(const std::string& path) {
  PathKind kind;
  return KindOfName(path, &kind) && kind != kPathMissing;
}

std::string WhyText(const std::string& path, const char* what) {
  return path + ": " + what + ": " + strerror(errno);
}

// A file as the record names it: its path, and what it was made from.
typedef std::pair<std::string, std::string> RecordedFile;

// A name as the record holds it, so that it comes back byte for byte: its
// text in UTF-8, the only text JSON holds, or where it has none (a name that
// is no UTF-8, on POSIX) {"bytes": HEX}, its bytes in hexadecimal.
nlohmann::ordered_json RecordedName(const std::string& name) {
  const std::string utf8 = Utf8OfName(name);
  if (IsUtf8(utf8))
    return utf8;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : name) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return {{"bytes", hex}};
}

// Sets *path to the path value holds, in either form RecordedName writes.
// Returns false when it holds none that a record may name.
bool ReadRecordedPath(const nlohmann::json& value, std::string* path) {
  if (value.is_string()) {
    if (!NameOfUtf8(value.get<std::string>(), path))
      return false;
  } else if (value.is_object() && value.size() == 1 && value.contains("bytes") &&
             value["bytes"].is_string()) {
    const std::string& hex = value["bytes"].get_ref<const std::string&>();
    if (hex.size() % 2 != 0)
      return false;
    path->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
      const int high = HexDigitValue(hex[i]);
      const int low = HexDigitValue(hex[i + 1]);
      if (high < 0 || low < 0)
        return false;
      *path += static_cast<char>(high << 4 | low);
    }
  } else {
    return false;
  }
  return IsPlainRelativePath(*path);
}

// The record of the files (in the order of their paths) and directories
// given, and of what the files were made from, as the run writes it.
std::string RecordText(std::vector<RecordedFile> files, const std::vector<std::string>& directories,
                       const MadeFromEntries& made_from) {
  std::sort(files.begin(), files.end());
  nlohmann::ordered_json record;
  record["files"] = nlohmann::ordered_json::array();
  for (const RecordedFile& file : files) {
    nlohmann::ordered_json item;
    item["path"] = RecordedName(file.first);
    if (!file.second.empty())
      item["from"] = RecordedName(file.second);
    record["files"].push_back(item);
  }
  record["directories"] = nlohmann::ordered_json::array();
  for (const std::string& directory : directories)
    record["directories"].push_back(RecordedName(directory));
  record["made_from"] = MadeFromJson(made_from);
  return record.dump(2) + "\n";
}

std::vector<RecordedFile> RecordedFilesOf(const std::vector<OutFile>& files) {
  std::vector<RecordedFile> recorded;
  for (const OutFile& file : files)
    recorded.push_back({file.path, file.from});
  return recorded;
}

// Moves the old file at path aside, to a temporary of its name, which the
// sweep of a later run removes should this one be killed.
std::string MoveAside(const std::string& path, std::string* backup) {
  Replacement replacement;
  FILE* stream = OpenReplacementOfName(path.c_str(), &replacement);
  if (stream == NULL || !FinishReplacement(stream, &replacement, true, false))
    return WhyText(path, "cannot be moved aside");
  if (!MoveName(path.c_str(), replacement.temp_path)) {
    const std::string why = WhyText(path, "cannot be moved aside");
    DiscardReplacement(&replacement);
    return why;
  }
  *backup = replacement.temp_path;
  return "";
}

// Writes text as the record, unless it holds it already.  The record the
// run found is moved aside first, to be moved back when the run rolls back.
std::string WriteRecord(OutChanges* changes, const std::string& text) {
  if (Holds(kStageRecordName, text))
    return "";
  if (!changes->record_written && NameExists(kStageRecordName)) {
    const std::string why = MoveAside(kStageRecordName, &changes->record_backup);
    if (!why.empty())
      return why;
  }
  changes->record_written = true;
  if (!WriteWholeReplacementOfName(kStageRecordName, text.data(), text.size()))
    return WhyText(kStageRecordName, "cannot be written");
  return "";
}

// The record of all that the run may leave: the last run's files and this
// run's, the directories the last run made and those this run makes.
std::string JournalText(const OutChanges& changes) {
  std::vector<RecordedFile> files = RecordedFilesOf(changes.files);
  std::set<std::string> paths;
  for (const RecordedFile& file : files)
    paths.insert(file.first);
  for (const std::string& path : changes.recorded_files) {
    if (paths.insert(path).second)
      files.push_back({path, ""});
  }
  std::set<std::string> directories(changes.recorded_directories.begin(),
                                    changes.recorded_directories.end());
  directories.insert(changes.missing_directories.begin(), changes.missing_directories.end());
  return RecordText(files, std::vector<std::string>(directories.begin(), directories.end()),
                    changes.made_from);
}

// Each directory path lies in, its parents first: "a", "a/b" for "a/b/c".
std::vector<std::string> DirectoriesOf(const std::string& path) {
  std::vector<std::string> directories;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    directories.push_back(path.substr(0, slash));
  return directories;
}

// Looks at the directories on the way to path: each a directory, no link,
// or missing (added to missing).  Returns "" or the problem.
std::string LookAtTheWay(const std::string& path, std::set<std::string>* missing) {
  for (const std::string& directory : DirectoriesOf(path)) {
    if (missing->count(directory) > 0)
      continue;
    PathKind kind;
    if (!KindOfName(directory, &kind)) {
      return WhyText(directory, "cannot be looked at");
    } else if (kind == kPathMissing) {
      missing->insert(directory);
    } else if (kind == kPathLink) {
      return directory + ": a symbolic link on the way to " + path +
             ", which stage never writes through";
    } else if (kind != kPathDirectory) {
      return directory + ": not a directory, on the way to " + path;
    }
  }
  return "";
}

bool AnyChange(const OutChanges& changes) {
  if (std::find(changes.unchanged.begin(), changes.unchanged.end(), false) !=
      changes.unchanged.end())
    return true;
  std::set<std::string> paths;
  for (const OutFile& file : changes.files)
    paths.insert(file.path);
  for (const std::string& path : changes.recorded_files) {
    if (paths.count(path) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::string ReadStageRecord(OutChanges* changes) {
  *changes = OutChanges();
  changes->record_written = false;
  changes->written = 0;
  changes->removed = 0;
  uint64_t length = 0;
  FILE* stream = OpenRegularFile(kStageRecordName, false, &length);
  if (stream == NULL) {
    PathKind kind;
    if (KindOfName(kStageRecordName, &kind) && kind == kPathMissing)
      return "";
    return WhyText(kStageRecordName, "cannot be read");
  }
  std::string text(static_cast<size_t>(length), '\0');
  const bool read_whole = fread(&text[0], 1, text.size(), stream) == text.size();
  fclose(stream);
  if (!read_whole)
    return WhyText(kStageRecordName, "cannot be read");
  const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
  const char* not_stage_s =
      ": not a record stage wrote; stage writes in OUT only beside its own "
      "record, or where no file is in its way";
  if (!record.is_object() || !record.contains("files") || !record["files"].is_array() ||
      !record.contains("directories") || !record["directories"].is_array())
    return std::string(kStageRecordName) + not_stage_s;
  std::string path;
  for (const nlohmann::json& item : record["files"]) {
    if (!item.is_object() || !item.contains("path") || !ReadRecordedPath(item["path"], &path))
      return std::string(kStageRecordName) + not_stage_s;
    changes->recorded_files.push_back(path);
  }
  for (const nlohmann::json& item : record["directories"]) {
    if (!ReadRecordedPath(item, &path))
      return std::string(kStageRecordName) + not_stage_s;
    changes->recorded_directories.push_back(path);
  }
  return "";
}

std::vector<std::string> LookAtOut(const std::vector<OutFile>& files, OutChanges* changes) {
  changes->files = files;
  changes->unchanged.assign(files.size(), false);
  changes->backups.assign(files.size(), "");
  changes->placed.assign(files.size(), false);
  const std::set<std::string> recorded(changes->recorded_files.begin(),
                                       changes->recorded_files.end());
  std::set<std::string> missing;
  std::vector<std::string> problems;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].path;
    const std::string way = LookAtTheWay(path, &missing);
    if (!way.empty()) {
      problems.push_back(way);
      continue;
    }
    PathKind kind;
    if (!KindOfName(path, &kind)) {
      problems.push_back(WhyText(path, "cannot be looked at"));
      continue;
    }
    if (kind == kPathMissing)
      continue;
    if (recorded.count(path) == 0) {
      problems.push_back(path + ": a file stage did not write is where it writes " +
                         (files[i].from.empty() ? "its list" : files[i].from) +
                         "; stage replaces only its own files");
    } else if (kind != kPathRegularFile && kind != kPathLink) {
      problems.push_back(path + ": not a regular file, where stage writes " +
                         (files[i].from.empty() ? "its list" : files[i].from));
    } else {
      changes->unchanged[i] = kind == kPathRegularFile && Holds(path, files[i].bytes);
    }
  }
  changes->missing_directories.assign(missing.begin(), missing.end());
  return problems;
}

std::string PlaceFiles(OutChanges* changes, size_t first, size_t end) {
  if (!changes->record_written && AnyChange(*changes)) {
    const std::string why = WriteRecord(changes, JournalText(*changes));
    if (!why.empty())
      return why;
  }
  for (size_t i = first; i < end; ++i) {
    if (changes->unchanged[i])
      continue;
    const std::string& path = changes->files[i].path;
    for (const std::string& directory : DirectoriesOf(path)) {
      if (NameExists(directory))
        continue;
      if (!MakeDirectory(directory))
        return WhyText(directory, "cannot be made");
      changes->made_directories.push_back(directory);
    }
    if (NameExists(path)) {
      const std::string why = MoveAside(path, &changes->backups[i]);
      if (!why.empty())
        return why;
    }
    const std::string& bytes = changes->files[i].bytes;
    if (!WriteWholeReplacementOfName(path.c_str(), bytes.data(), bytes.size()))
      return WhyText(path, "cannot be written");
    changes->placed[i] = true;
    ++changes->written;
  }
  return "";
}

void RollBack(OutChanges* changes) {
  for (size_t i = changes->files.size(); i-- > 0;) {
    const std::string& path = changes->files[i].path;
    if (changes->placed[i])
      remove(path.c_str());
    if (!changes->backups[i].empty())
      MoveName(changes->backups[i].c_str(), path.c_str());
    changes->placed[i] = false;
    changes->backups[i].clear();
  }
  for (size_t i = changes->made_directories.size(); i-- > 0;)
    RemoveEmptyDirectory(changes->made_directories[i]);
  changes->made_directories.clear();
  if (changes->record_written) {
    remove(kStageRecordName);
    if (!changes->record_backup.empty())
      MoveName(changes->record_backup.c_str(), kStageRecordName);
    changes->record_backup.clear();
    changes->record_written = false;
  }
  changes->written = 0;
}

std::string FinishChanges(OutChanges* changes) {
  std::set<std::string> paths;
  std::set<std::string> needed_directories;
  for (const OutFile& file : changes->files) {
    paths.insert(file.path);
    for (const std::string& directory : DirectoriesOf(file.path))
      needed_directories.insert(directory);
  }
  std::string problem;
  for (const std::string& path : changes->recorded_files) {
    if (paths.count(path) > 0)
      continue;
    std::set<std::string> missing;
    PathKind kind;
    // Never through a link put on its way, nor a directory put at its name.
    if (!LookAtTheWay(path, &missing).empty() || !missing.empty() || !KindOfName(path, &kind) ||
        (kind != kPathRegularFile && kind != kPathLink))
      continue;
    if (remove(path.c_str()) == 0) {
      ++changes->removed;
    } else if (problem.empty()) {
      problem = WhyText(path, "cannot be removed");
    }
  }
  for (std::string& backup : changes->backups) {
    if (!backup.empty())
      remove(backup.c_str());
    backup.clear();
  }
  // Deepest first, so that a directory emptied of its directories goes too.
  std::set<std::string> ours(changes->recorded_directories.begin(),
                             changes->recorded_directories.end());
  ours.insert(changes->made_directories.begin(), changes->made_directories.end());
  std::vector<std::string> directories(ours.begin(), ours.end());
  std::sort(directories.begin(), directories.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  std::vector<std::string> kept;
  for (const std::string& directory : directories) {
    PathKind kind;
    if (!KindOfName(directory, &kind) || kind != kPathDirectory)
      continue;
    if (needed_directories.count(directory) == 0 && RemoveEmptyDirectory(directory))
      continue;
    kept.push_back(directory);
  }
  std::sort(kept.begin(), kept.end());
  const std::string why =
      WriteRecord(changes, RecordText(RecordedFilesOf(changes->files), kept, changes->made_from));
  if (!changes->record_backup.empty())
    remove(changes->record_backup.c_str());
  changes->record_backup.clear();
  return problem.empty() ? why : problem;
}
