// pageimg list IMAGE [BODY] [--json]: one row an entry, then the totals.
#include <stdio.h>

#include <string>

#include "image/image_check.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"

namespace {

// Lives inside the CommandOptions value: SetUpListCommand builds it there and binds the arguments
// to its fields, and RunListCommand casts back to this same type.
struct ListOptions {
  ImageArguments arguments;
  bool json = false;
};

// An ordered_json keeps keys in the order they are added, so the order of these lines is the order
// printed and should stay in step with the --json help text.
nlohmann::ordered_json EntryJson(uint32_t index, const ImageEntry& entry) {
  nlohmann::ordered_json object;
  object["index"] = index;
  object["name"] = std::string(entry.name);
  object["size"] = entry.size;
  object["offset"] = entry.offset;
  object["is_compressed"] = entry.is_compressed;
  object["be_decompressed"] = entry.be_decompressed;
  return object;
}

int RunList(const ListOptions& options) {
  // The problems met while reading are printed after the rows: a broken
  // preamble leaves no rows, and a read that fails part way the ones before.
  CollectedImageProblems problems = {options.arguments.image, options.json, {}, {}};
  // The reporter keeps a pointer to problems, so problems must outlive the walk.
  ProblemReporter reporter = {CollectImageProblem, &problems, 0, 0, 0, false};
  ImageWalk walk;
  const char* body = BodyPath(options.arguments);
  if (!StartImageWalk(options.arguments.image.c_str(), body, &walk, &reporter))
    return ReportUnopenedImage(options.arguments, walk.table.unopened_part);
  JsonDocument document;
  if (options.json) {
    StartJsonDocument(&document);
    StartJsonArray(&document, "entries");
  } else if (walk.table_readable) {
    // The column widths are those of the row format in the loop below; change both together.
    printf("%5s  %-19s  %10s  %10s  %13s  %15s\n", "index", "name", "size", "offset",
           "is_compressed", "be_decompressed");
  }
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, &reporter)) {
    // ReadNextEntry has already moved next_index past the entry it returned: with next_index at 1,
    // the row is index 0.
    const uint32_t index = walk.next_index - 1;
    if (options.json) {
      PrintJsonItem(&document, EntryJson(index, entry));
    } else {
      // A name longer than 19 bytes once escaped is not cut; it pushes the later columns right.
      printf("%5u  %-19s  %10u  %10u  %13d  %15d\n", index, PrintableText(entry.name).c_str(),
             entry.size, entry.offset, entry.is_compressed, entry.be_decompressed);
    }
  }
  // The totals are also wanted when reading stopped early after at least one row. In JSON the two
  // sizes are otherwise left out, not written as null.
  const bool sized = walk.table_readable || walk.next_index > 0;
  const ImageHeader header = walk.preamble.header;
  // The row count is read from walk after this, so the call must leave next_index as it is.
  AbandonImageWalk(&walk);
  if (options.json) {
    EndJsonArray(&document);
    if (sized) {
      PrintJsonMember(&document, "header_size", header.header_size);
      PrintJsonMember(&document, "content_size", header.content_size);
    }
    StartJsonArray(&document, "problems");
    PrintCollectedProblems(problems, &document);
    EndJsonArray(&document);
    EndJsonDocument(&document);
  } else {
    if (sized) {
      printf("%s, header_size %u, content_size %u\n",
             Counted(walk.next_index, "entry", "entries").c_str(), header.header_size,
             header.content_size);
    }
    PrintCollectedProblems(problems, NULL);
  }
  // Problems that do not count as errors are printed but leave the status at kExitClean.
  return reporter.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpListCommand(CLI::App* subcommand, CommandOptions* given) {
  // The parser writes through this reference later, so given must keep this same object until
  // parsing is done.
  ListOptions& options = given->emplace<ListOptions>();
  AddImageArguments(subcommand, &options.arguments);
  subcommand->add_flag("--json", options.json,
                       std::string("Print one JSON document: {\"entries\": [{\"index\", \"name\", "
                                   "\"size\", \"offset\", \"is_compressed\", \"be_decompressed\"}"
                                   "...], \"header_size\", \"content_size\", \"problems\": "
                                   "[problem...]}; ") +
                           kProblemJsonHelp);
  subcommand->footer(
      "Reads only the preamble and the table; verify checks the rest.  A name that is not\n"
      "UTF-8 is written in JSON with every byte from 0x80 up as \\u00XX; on the console,\n"
      "control bytes show as \\xHH.  Exit status: 0 listed, 1 the table cannot be read\n"
      "or the preamble is not sound (problems printed after the rows), 2 usage error or\n"
      "IMAGE/BODY cannot be opened.");
}

int RunListCommand(const CommandOptions& options) {
  // The cast throws std::bad_any_cast unless options holds the ListOptions that SetUpListCommand
  // put there.
  return RunList(std::any_cast<const ListOptions&>(options));
}
