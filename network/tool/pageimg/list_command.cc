// pageimg list IMAGE [BODY] [--json]: one row an entry, then the totals.
#include <stdio.h>

#include <string>
#include <vector>

#include "image/image_check.h"
#include "pageimg/command.h"
#include "pageimg/image_arguments.h"
#include "pageimg/output.h"

namespace {

struct ListOptions {
  ImageArguments arguments;
  bool json = false;
};

ListOptions options;

// The problems met while reading, printed after the rows: a broken preamble
// leaves no rows, and a read that fails part way leaves the ones before it.
struct CollectedProblems {
  std::vector<std::string> items;  // lines, or JSON objects
};

void CollectProblem(void* context, const ImageProblem& problem) {
  static_cast<CollectedProblems*>(context)->items.push_back(
      options.json ? ImageProblemJson(problem)
                   : ImageProblemLine(options.arguments.image, problem));
}

std::string EntryJson(uint32_t index, const ImageEntry& entry) {
  char numbers[160];
  snprintf(numbers, sizeof numbers,
           ", \"size\": %u, \"offset\": %u, \"is_compressed\": %d, \"be_decompressed\": %d}",
           entry.size, entry.offset, entry.is_compressed, entry.be_decompressed);
  return "{\"index\": " + std::to_string(index) + ", \"name\": " + JsonString(entry.name) + numbers;
}

int RunList() {
  CollectedProblems problems;
  ProblemReporter reporter = {CollectProblem, &problems, 0, 0};
  ImageWalk walk;
  const char* body = BodyPath(options.arguments);
  if (!StartImageWalk(options.arguments.image.c_str(), body, &walk, &reporter))
    return ReportUnopenedInput("image", options.arguments.image);
  if (options.json) {
    printf("{\n  \"entries\": [");
  } else if (walk.table_readable) {
    printf("%5s  %-19s  %10s  %10s  %13s  %15s\n", "index", "name", "size", "offset",
           "is_compressed", "be_decompressed");
  }
  JsonArray rows = {true};
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, &reporter)) {
    const uint32_t index = walk.next_index - 1;
    if (options.json) {
      PrintJsonItem(&rows, EntryJson(index, entry));
    } else {
      printf("%5u  %-19s  %10u  %10u  %13d  %15d\n", index, PrintableText(entry.name).c_str(),
             entry.size, entry.offset, entry.is_compressed, entry.be_decompressed);
    }
  }
  const bool sized = walk.table_readable || walk.next_index > 0;
  const ImageHeader header = walk.preamble.header;
  AbandonImageWalk(&walk);
  if (options.json) {
    printf("%s],\n", rows.empty ? "" : "\n  ");
    if (sized) {
      printf("  \"header_size\": %u,\n  \"content_size\": %u,\n", header.header_size,
             header.content_size);
    }
    JsonArray listed = {true};
    printf("  \"problems\": [");
    for (const std::string& item : problems.items)
      PrintJsonItem(&listed, item);
    printf("%s]\n}\n", listed.empty ? "" : "\n  ");
  } else {
    if (sized) {
      printf("%u entries, header_size %u, content_size %u\n", walk.next_index, header.header_size,
             header.content_size);
    }
    for (const std::string& line : problems.items)
      fputs(line.c_str(), stdout);
  }
  return reporter.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

Command SetUpListCommand(CLI::App* pageimg) {
  CLI::App* app = pageimg->add_subcommand(
      "list", "List the entries of an image: index, name, size, offset and both flags.");
  AddImageArguments(app, &options.arguments);
  app->add_flag("--json", options.json,
                "Print one JSON document: {\"entries\": [{\"index\", \"name\", \"size\", "
                "\"offset\", \"is_compressed\", \"be_decompressed\"}...], \"header_size\", "
                "\"content_size\", \"problems\"}");
  app->footer(
      "Reads only the preamble and the table; verify checks the rest.  A name that is not\n"
      "UTF-8 is written in JSON with every byte from 0x80 up as \\u00XX; on the console,\n"
      "control bytes show as \\xHH.  Exit status: 0 listed, 1 the table cannot be read\n"
      "or the preamble is not sound (problems printed after the rows), 2 usage error or\n"
      "IMAGE/BODY cannot be opened.");
  return Command{app, RunList};
}
