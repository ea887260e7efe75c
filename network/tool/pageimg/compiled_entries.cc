/*
 * Finds out, name by name, which entries of an image are compiled in as well, then deals those
 * answers out to the entries. ReadCompiledSource fills by_name from the plan of the list or from
 * the index rows of the header, and CompiledEntries uses the answers up through the taken count of
 * each name. CompiledEntries does not set taken back, so a second pass needs a new
 * ReadCompiledSource first.
 */
#include "pageimg/compiled_entries.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "http/run_plan.h"
#include "http/tool_files.h"
#include "io/path.h"
#include "io/stream_io.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/list_plan.h"

namespace {

// The line that opens the file index in hp_file.h, and how each of its rows
// begins: the page name in double quotes, which tool never lets a page name
// hold.
const char kIndexOpening[] = "struct HTTPS_FileStaticTable HTTPS_FileIndex[] =";
const char kRowStart[] = "    { \"";

bool ReadRecords(const std::string& list, CompiledSource* source) {
  RunPlan plan;
  StartRunPlan(&plan);
  const bool planned = PlanList(list, &plan);
  for (size_t i = 0; planned && i < plan.record_count; ++i) {
    if (GivesImageEntry(plan.records[i])) {
      // A record of the image only adds false instead of being left out, so that it keeps its
      // place among records of one name: with false, true the second entry still gets true.
      source->by_name[PlannedWord(plan, i, kPageNameField)].compiled.push_back(
          GivesHeaderRow(plan.records[i]));
    }
  }
  FreeRunPlan(&plan);
  return planned;
}

// Takes the rows of the file index that stream holds.  Returns false when it
// holds no file index.
bool ReadIndexRows(FILE* stream, CompiledSource* source) {
  bool in_index = false;
  char line[kPathBufferSize];
  while (fgets(line, sizeof line, stream) != NULL) {
    if (!in_index) {
      // One less than the array's size leaves out its NUL, so the line has only to begin with the
      // opening.
      in_index = strncmp(line, kIndexOpening, sizeof kIndexOpening - 1) == 0;
      continue;
    }
    if (strncmp(line, kRowStart, sizeof kRowStart - 1) != 0)
      continue;
    const char* name = line + sizeof kRowStart - 1;
    const char* end = strchr(name, '"');
    // The row that ends the index names no page.
    if (end == NULL || end == name)
      break;
    source->by_name[std::string(name, static_cast<size_t>(end - name))].compiled.push_back(true);
  }
  return in_index;
}

bool ReadHeader(const std::string& image, CompiledSource* source) {
  std::string dir, last;
  SplitPath(image.c_str(), &dir, &last);
  const std::string header = JoinPath(dir, fname_include);
  FILE* stream = OpenForReading(header.c_str());
  if (stream == NULL) {
    // A missing header is no failure: path and by_name stay empty, and CompiledEntries then
    // answers false for every entry.
    if (errno == ENOENT)
      return true;
    ReportUnopenedInput("header", header);
    return false;
  }
  source->path = header;
  const bool indexed = ReadIndexRows(stream, source);
  fclose(stream);
  if (!indexed) {
    fprintf(stderr, "pageimg: %s holds no file index HTTPS_FileIndex as tool writes it\n",
            PrintableText(header).c_str());
  }
  return indexed;
}

}  // namespace

bool ReadCompiledSource(const std::string& list, const std::string& image, CompiledSource* source) {
  source->path.clear();
  source->from_list = !list.empty();
  source->by_name.clear();
  if (!source->from_list)
    return ReadHeader(image, source);
  source->path = list;
  return ReadRecords(list, source);
}

std::vector<bool> CompiledEntries(CompiledSource* source, const std::vector<ImageEntry>& entries) {
  std::vector<bool> compiled(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    auto found = source->by_name.find(std::string(entries[i].name, entries[i].name_length));
    if (found == source->by_name.end())
      continue;
    NameAnswers& answers = found->second;
    // Once the answers are used up an entry stays false: two entries of a name with the one answer
    // true get true, false.
    if (answers.taken < answers.compiled.size())
      compiled[i] = answers.compiled[answers.taken++];
  }
  return compiled;
}
