// pageimg size [--by dir|type|entry] [--top N] [--json] [--html FILE]
// [--budget BYTES] [--data-budget BYTES] [--list LIST] IMAGE [BODY]: what
// the image's bytes go to, what the firmware compiles in, and whether both
// keep within their budgets.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "io/replacement.h"
#include "io/same_place.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/compiled_entries.h"
#include "pageimg/image_entries.h"
#include "pageimg/size_page.h"
#include "pageimg/size_report.h"
#ifdef PAGEIMG_GZIP
#include "pageimg/page_bytes/gzip_copy.h"
#endif

namespace {

// The largest gzip copy inflated, and the largest page it may give: a copy
// is held whole, and its page too.
const uint32_t kLargestInflated = 64u << 20;

// The option values of one run. SetUpSizeCommand binds the command line parser to these fields, so
// the initial values here are what a run gets for an option not given.
struct SizeOptions {
  ImageArguments arguments;
  std::string by;  // "dir", "type", "entry", or empty for all of them
  // 0 stands for every entry, so it is tested for before it is used as a limit.
  size_t top = 10;
  bool json = false;
  std::string html;
  // Optional, so that a budget of 0, which any image with bytes passes, differs from no budget at
  // all.
  std::optional<uint64_t> budget;
  std::optional<uint64_t> data_budget;
  std::string list;
};

// Sets *original to the page that the gzip copy of entry, which lies within
// the image, holds, read back as the server's browser reads it.  Returns
// false when the copy cannot be read.
bool InflateCopy(ImageWalk* walk, const ImageEntry& entry, OriginalSize* original) {
  *original = {false, 0};
#ifdef PAGEIMG_GZIP
  // Static, so that one pair of buffers serves every entry and their memory is reused from call to
  // call. It also means that two calls must not run at the same time.
  static std::string copy;
  static std::string page;
  // Too large to hold is not a failure: the original stays unknown, shown as "-", and the run goes
  // on.
  if (entry.size > kLargestInflated)
    return true;
  // Sized first, because ReadImage fills the string in place. The offset of an entry counts from
  // the end of the header, and the sum is made in 64 bits so that it cannot wrap in 32.
  copy.resize(entry.size);
  if (!SeekImage(&walk->content,
                 static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset) ||
      ReadImage(&walk->content, &copy[0], copy.size()) != copy.size())
    return false;
  // Bytes that do not expand, or expand past the limit, leave *original unknown and still return
  // true. False is kept for bytes that could not be read, which RunSize reports as a problem of
  // the image.
  if (ExpandGzipCopy(copy.data(), copy.size(), kLargestInflated, &page) == kGzipExpanded)
    *original = {true, page.size()};
#else
  (void)walk;
  (void)entry;
#endif
  return true;
}

// A budget passed: the line that says so, and the largest of what counts.
struct Overrun {
  // Each output adds the name in its own way: PrintText makes it printable, PrintJson gives it as
  // the problem's file, and RunSize puts it before the message for the HTML page.
  std::string message;                                 // without the image's name
  // The index is into the same entries vector that the report was made from, so the two must be
  // kept together.
  std::vector<std::pair<uint64_t, uint32_t>> largest;  // bytes, entry index
};

// Adds the overrun of the budget limit, when taken is over it, with the
// largest entries that count: those compiled in for the arrays, by their
// arrays' bytes, or every entry by its size.
void AddOverrun(const char* budget, const char* what, uint64_t limit, uint64_t taken, bool arrays,
                const SizeOptions& options, const SizeReport& report,
                const std::vector<ImageEntry>& entries, std::vector<Overrun>* overruns) {
  // A budget met exactly is kept: with a limit of 1000, 1000 bytes add nothing and 1001 add an
  // overrun that says "1 over". Returning here also keeps the unsigned subtraction below from
  // wrapping.
  if (taken <= limit)
    return;
  Overrun overrun;
  overrun.message = std::string("over the ") + budget + " budget of " + std::to_string(limit) +
                    " bytes: " + what + " " + std::to_string(taken) + ", " +
                    std::to_string(taken - limit) + " over";
  // The walk follows the order of report.largest, so the overrun lists entries in that order
  // without sorting them again.
  for (uint32_t index : report.largest) {
    // Counts the entries taken, not those looked at, so entries skipped for not being compiled in
    // use up no place. With top at 2 and the second of three entries in the image only, the first
    // and third are listed.
    if (options.top != 0 && overrun.largest.size() == options.top)
      break;
    if (!arrays || report.sizes[index].compiled) {
      // For the data budget the figure is the array's size, which is what was summed against the
      // limit, and not the entry's stored size.
      const uint64_t size = entries[index].size;
      overrun.largest.push_back({arrays ? ArrayBytes(size) : size, index});
    }
  }
  overruns->push_back(overrun);
}

// Checks the two budgets independently, so a run can pass both. The image's overrun comes first,
// and the text, the JSON and the HTML page all keep that order.
std::vector<Overrun> FindOverruns(const SizeOptions& options, const SizeReport& report,
                                  const std::vector<ImageEntry>& entries) {
  std::vector<Overrun> overruns;
  if (options.budget) {
    AddOverrun("image", "the image takes", *options.budget, report.image_bytes, false, options,
               report, entries, &overruns);
  }
  // RunSize has already refused a data budget without a source, so compiled_bytes here is a real
  // figure and not the 0 of an unknown list.
  if (options.data_budget) {
    AddOverrun("data", "the compiled-in arrays take", *options.data_budget, report.compiled_bytes,
               true, options, report, entries, &overruns);
  }
  return overruns;
}

// Built from the pointer and length, so it does not depend on a closing NUL. The name comes back
// raw: text output passes it through PrintableText, while JSON takes it as it is.
std::string EntryName(const ImageEntry& entry) {
  return std::string(entry.name, entry.name_length);
}

// An unknown original shows as "-" and not as 0, which would read as an empty page.
std::string OriginalText(const OriginalSize& original) {
  return original.known ? std::to_string(original.bytes) : "-";
}

// The report's first lines, without their line ends: the image's size, and
// what it compiles in as its source says.
std::vector<std::string> SummaryLines(const SizeOptions& options, const SizeReport& report,
                                      size_t entries, const CompiledSource& source) {
  // Ends in one of three ways: not known, "as the list PATH gives them" for a --list, or "as PATH
  // lists them" for a source found beside the image.
  std::string compiled = "compiled in: ";
  if (source.path.empty()) {
    compiled +=
        "not known, with no --list and no hp_file.h beside the image: every entry is "
        "counted as of the image only";
  } else {
    compiled += std::to_string(report.compiled_entries) + " entries, " +
                std::to_string(report.compiled_bytes) + " bytes of arrays (" +
                KibText(report.compiled_bytes) + " KiB), as " +
                (source.from_list ? "the list " : "") + source.path +
                (source.from_list ? " gives them" : " lists them");
  }
  // Two lines, with the paths in them still raw. PrintText makes them printable, and the HTML page
  // is handed the same strings.
  return {options.arguments.image + ": " + std::to_string(entries) + " entries, " +
              std::to_string(report.image_bytes) + " bytes (" + KibText(report.image_bytes) +
              " KiB)",
          compiled};
}

// The three columns every table begins with: bytes, KiB, and the share of
// the image in %.
void PrintByteColumns(uint64_t bytes, uint64_t image_bytes) {
  // Leaves the line open for the caller to finish. The casts match %llu on platforms where
  // uint64_t is not unsigned long long.
  printf("%12llu  %9s  %6s", static_cast<unsigned long long>(bytes), KibText(bytes).c_str(),
         ShareText(bytes, image_bytes).c_str());
}

void PrintParts(const SizeReport& report) {
  // The widths 12, 9 and 6 are those of PrintByteColumns; the table headings below repeat them
  // too, so a change to one must be made in all.
  printf("\n%12s  %9s  %6s  %s\n", "bytes", "KiB", "%", "part");
  for (const SizePart& part : ImageParts(report)) {
    PrintByteColumns(part.bytes, report.image_bytes);
    printf("  %s\n", part.name);
  }
}

// Prints one table of groups. The argument what is both the heading of the last column and the
// mark of which table this is.
void PrintGroups(const char* what, const std::vector<SizeGroup>& groups, const SizeReport& report) {
  printf("\n%12s  %9s  %6s  %12s  %12s  %7s  %s\n", "bytes", "KiB", "%", "original", "compiled",
         "entries", what);
  for (const SizeGroup& group : groups) {
    PrintByteColumns(group.stored, report.image_bytes);
    // An empty name becomes "(no type)" only where the heading begins with 't', as "type" does. A
    // new table whose heading begins with that letter would get the same text.
    printf("  %12s  %12llu  %7llu  %s\n", OriginalText(group.original).c_str(),
           static_cast<unsigned long long>(group.compiled),
           static_cast<unsigned long long>(group.entries),
           group.name.empty() && what[0] == 't' ? "(no type)" : PrintableText(group.name).c_str());
  }
}

void PrintLargest(const SizeOptions& options, const SizeReport& report,
                  const std::vector<ImageEntry>& entries) {
  // The loop below indexes report.largest up to this count, so it must not exceed the number of
  // entries, also when top is 0 or larger than the table.
  const size_t shown = ShownEntries(options.top, entries.size());
  printf("\nthe %zu largest of %zu entries:\n", shown, entries.size());
  printf("%12s  %9s  %6s  %12s  %-13s  %-8s  %s\n", "bytes", "KiB", "%", "original", "flags", "in",
         "name");
  for (size_t i = 0; i < shown; ++i) {
    const uint32_t index = report.largest[i];
    const ImageEntry& entry = entries[index];
    const EntrySize& size = report.sizes[index];
    // The two flags share one column, is_compressed first: "1 0" is an entry with is_compressed 1
    // and be_decompressed 0.
    const std::string flags =
        std::to_string(entry.is_compressed) + " " + std::to_string(entry.be_decompressed);
    PrintByteColumns(entry.size, report.image_bytes);
    printf("  %12s  %-13s  %-8s  %s\n", OriginalText(size.original).c_str(), flags.c_str(),
           size.compiled ? "compiled" : "image", PrintableText(EntryName(entry)).c_str());
  }
}

// Prints the summary, the tables that --by leaves in, and then every overrun. The overruns do not
// depend on --by, so narrowing the tables hides no budget passed.
void PrintText(const SizeOptions& options, const SizeReport& report,
               const std::vector<ImageEntry>& entries, const std::vector<std::string>& summary,
               const std::vector<Overrun>& overruns) {
  for (const std::string& line : summary)
    printf("%s\n", PrintableText(line).c_str());
  // The table of parts has no --by value of its own, so it appears only when all tables do.
  if (options.by.empty())
    PrintParts(report);
  if (options.by.empty() || options.by == "dir")
    PrintGroups("directory", report.directories, report);
  if (options.by.empty() || options.by == "type")
    PrintGroups("type", report.types, report);
  if (options.by.empty() || options.by == "entry")
    PrintLargest(options, report, entries);
  if (!overruns.empty())
    printf("\n");
  for (const Overrun& overrun : overruns) {
    // The message holds only fixed words and numbers, so the image's name alone needs
    // PrintableText.
    printf("%s: %s; the largest:\n", PrintableText(options.arguments.image).c_str(),
           overrun.message.c_str());
    for (const auto& largest : overrun.largest) {
      printf("%12llu  %s\n", static_cast<unsigned long long>(largest.first),
             PrintableText(EntryName(entries[largest.second])).c_str());
    }
  }
}

// A default-constructed JSON value is null, which is how an unknown original appears. Both arms
// are spelled as the JSON type because the conditional needs one common type.
nlohmann::ordered_json OriginalJson(const OriginalSize& original) {
  return original.known ? nlohmann::ordered_json(original.bytes) : nlohmann::ordered_json();
}

// array names the list in the document and key the member that holds the group's name. An empty
// name stays "" here, unlike the "(no type)" of the text table.
void PrintGroupsJson(JsonDocument* document, const char* array, const char* key,
                     const std::vector<SizeGroup>& groups) {
  StartJsonArray(document, array);
  for (const SizeGroup& group : groups) {
    nlohmann::ordered_json object;
    object[key] = group.name;
    object["entries"] = group.entries;
    object["size"] = group.stored;
    object["original"] = OriginalJson(group.original);
    object["compiled_bytes"] = group.compiled;
    PrintJsonItem(document, object);
  }
  EndJsonArray(document);
}

// unwritten says why the page was not written, empty when it was or none was
// asked for.
void PrintJson(const SizeOptions& options, const SizeReport& report,
               const std::vector<ImageEntry>& entries, const CompiledSource& source,
               const std::vector<Overrun>& overruns, const std::string& unwritten) {
  // The calls below set the order of the document, and each array must be ended before the next
  // member is begun. The help of --json lists the same members and has to be kept in step.
  JsonDocument document;
  StartJsonDocument(&document);
  PrintJsonMember(&document, "image", options.arguments.image);
  PrintJsonMember(&document, "image_bytes", report.image_bytes);
  PrintJsonMember(&document, "compiled_bytes", report.compiled_bytes);
  // Null when there is no source, which lets a reader tell a compiled_bytes of 0 that is known
  // from one that is not.
  PrintJsonMember(
      &document, "compiled_from",
      source.path.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(source.path));
  PrintJsonMember(&document, "preamble_bytes", report.preamble_bytes);
  PrintJsonMember(&document, "table_bytes", report.table_bytes);
  PrintJsonMember(&document, "content_bytes", report.content_bytes);
  StartJsonArray(&document, "entries");
  // Every entry goes out, in table order; neither --top nor --by shortens the JSON. report.sizes
  // is indexed alongside entries.
  for (size_t i = 0; i < entries.size(); ++i) {
    nlohmann::ordered_json object;
    object["index"] = i;
    object["name"] = EntryName(entries[i]);
    object["size"] = entries[i].size;
    object["original"] = OriginalJson(report.sizes[i].original);
    object["is_compressed"] = entries[i].is_compressed;
    object["be_decompressed"] = entries[i].be_decompressed;
    object["compiled"] = report.sizes[i].compiled;
    PrintJsonItem(&document, object);
  }
  EndJsonArray(&document);
  PrintGroupsJson(&document, "directories", "directory", report.directories);
  PrintGroupsJson(&document, "types", "type", report.types);
  // Written even when it stays empty, so a reader can rely on the array being there.
  StartJsonArray(&document, "problems");
  for (const Overrun& overrun : overruns) {
    PrintJsonItem(&document, ProblemJson(Problem{kProblemError, options.arguments.image,
                                                 kWholeImage, NULL, 0, 0, overrun.message}));
  }
  // The file of this problem is the HTML page and not the image, since that is what could not be
  // written.
  if (!unwritten.empty()) {
    PrintJsonItem(&document, ProblemJson(Problem{kProblemError, options.html, kWholeImage, NULL, 0,
                                                 0, unwritten}));
  }
  EndJsonArray(&document);
  EndJsonDocument(&document);
}

// Prints the report verify gives of an image that is not sound, image as
// read with warnings.
void PrintUnsound(const SizeOptions& options, const ImageReadBack& image) {
  if (!options.json) {
    PrintVerifyReport(image);
    return;
  }
  // A shorter document than PrintJson's: it has the image and its problems, with counts of errors
  // and warnings, but no sizes.
  JsonDocument document;
  StartJsonDocument(&document);
  PrintJsonMember(&document, "image", options.arguments.image);
  StartJsonArray(&document, "problems");
  PrintCollectedProblems(image.problems, &document);
  EndJsonArray(&document);
  PrintJsonMember(&document, "errors", image.reporter.errors);
  PrintJsonMember(&document, "warnings", image.reporter.warnings);
  EndJsonDocument(&document);
}

// Reads the image whole, with its warnings, for verify's report of it, and
// prints the report.  Returns kExitProblems, or kExitUsage when it cannot be
// opened again.
int ReportUnsound(const SizeOptions& options) {
  // A second, fresh reading: the one in RunSize was made without warnings and its walk has been
  // given up by now.
  ImageReadBack checked;
  if (!ReadImageBack(options.arguments, options.json, true, &checked))
    return kExitUsage;
  PrintUnsound(options, checked);
  // Given up only once the report is printed, on the path where the reading succeeded.
  AbandonImageWalk(&checked.walk);
  return kExitProblems;
}

// Returns true, or false after printing to standard error that the page
// would be written over one of the run's inputs.
bool PageIsNoInput(const SizeOptions& options, const CompiledSource& source) {
  // Takes source.path and not options.list, so an hp_file.h found beside the image is protected as
  // well. ReadCompiledSource must therefore have run. Inputs not given are empty and are skipped.
  for (const std::string* input :
       {&options.arguments.image, &options.arguments.body, &source.path}) {
    if (!input->empty() && SamePlace(options.html.c_str(), input->c_str())) {
      fprintf(stderr, "pageimg: --html %s is an input of the run\n",
              PrintableText(options.html).c_str());
      return false;
    }
  }
  return true;
}

// Settles the usage errors first, then reads the image, measures the originals, makes the report
// and prints it. Output goes to the HTML page before standard output.
int RunSize(const SizeOptions& options) {
  CompiledSource source;
  if (!ReadCompiledSource(options.list, options.arguments.image, &source))
    return kExitUsage;
  // Without a source every entry counts as being in the image only, so the arrays would add up to
  // nothing and any data budget would seem to be kept.
  if (options.data_budget && source.path.empty()) {
    fprintf(stderr,
            "pageimg: --data-budget needs --list, or tool's hp_file.h beside the image, to know "
            "what is compiled in\n");
    return kExitUsage;
  }
  if (!options.html.empty() && !PageIsNoInput(options, source))
    return kExitUsage;

  // Warnings are verify's: they are looked for only where the image is not
  // sound, to report it whole.
  ImageReadBack image;
  if (!ReadImageBack(options.arguments, options.json, false, &image))
    return kExitUsage;
  const std::vector<ImageEntry>& entries = image.entries;
  // The copies are read in table order, each after the one before it.
  std::vector<OriginalSize> originals;
  // The test of errors stops the loop at the first failure and keeps it from starting on an image
  // already found unsound, whose entries may not lie within it as InflateCopy requires.
  for (size_t i = 0; image.reporter.errors == 0 && i < entries.size(); ++i) {
    // An entry stored plain is its own original: 5000 bytes stored give 5000. For a gzip copy
    // InflateCopy replaces this, so 1200 bytes stored that expand to 5000 also give 5000.
    originals.push_back(OriginalSize{true, entries[i].size});
    if (entries[i].is_compressed != 0 && !InflateCopy(&image.walk, entries[i], &originals.back())) {
      // errno is meaningful only where the stream itself failed. A read that merely came up short
      // means that the file is no longer as long as it was.
      ReportProblem(&image.reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                    image.walk.content.failed ? strerror(errno) : "it changed while it was read");
    }
  }
  // Copied out before the walk is given up, because the report is made from it afterwards.
  const ImageHeader header = image.walk.preamble.header;
  AbandonImageWalk(&image.walk);
  // After an error originals may hold fewer items than entries, so no size report can be made from
  // it.
  if (image.reporter.errors > 0)
    return ReportUnsound(options);

  const SizeReport report =
      MakeSizeReport(header, entries, originals, CompiledEntries(&source, entries));
  const std::vector<Overrun> overruns = FindOverruns(options, report, entries);
  const std::vector<std::string> summary = SummaryLines(options, report, entries.size(), source);
  // The page is written first, so that its failure is one of the problems
  // of a JSON report instead of a line behind the document.
  std::string unwritten;  // why the page was not written
  if (!options.html.empty()) {
    // The page holds pointers to entries and report, so both must outlive the SizePageHtml call.
    SizePage page = {options.arguments.image, &entries, &report, summary, {}, options.top};
    for (const Overrun& overrun : overruns)
      page.problems.push_back(options.arguments.image + ": " + overrun.message);
    const std::string html = SizePageHtml(page);
    if (!WriteWholeReplacementOfName(options.html.c_str(), html.data(), html.size()))
      unwritten = std::string("cannot be written: ") + LastErrorText();
  }
  // In JSON a page that failed to be written is an item of "problems"; in text it is a line after
  // the report.
  if (options.json) {
    PrintJson(options, report, entries, source, overruns, unwritten);
  } else {
    PrintText(options, report, entries, summary, overruns);
    if (!unwritten.empty())
      printf("%s: %s\n", PrintableText(options.html).c_str(), unwritten.c_str());
  }
  // A page not written fails the run just as a budget passed does, even though the report itself
  // was printed.
  return overruns.empty() && unwritten.empty() ? kExitClean : kExitProblems;
}

}  // namespace

// Creates the options inside given and binds the parser to their fields by reference, so that
// object must stay in place until the command line is parsed.
void SetUpSizeCommand(CLI::App* subcommand, CommandOptions* given) {
  SizeOptions& options = given->emplace<SizeOptions>();
  AddImageArguments(subcommand, &options.arguments);
  // Other values are refused while parsing, so PrintText compares against these three names
  // without a fallback. A new table needs its name both here and there.
  subcommand
      ->add_option("--by", options.by,
                   "Show only one table: each directory's own entries (dir), the entries of "
                   "each type, the letters after the name's last '.' (type), or the largest "
                   "entries (entry)")
      ->check(CLI::IsMember({"dir", "type", "entry"}));
  // The default named in the help is written by hand and must match the initial value in
  // SizeOptions.
  subcommand->add_option("--top", options.top,
                         "How many of the largest entries to show, in the text and the page, and "
                         "to name under a budget passed (default 10; 0 for every entry)");
  subcommand->add_flag("--json", options.json,
                       std::string("Print one JSON document: {\"image\", \"image_bytes\", "
                                   "\"compiled_bytes\", \"compiled_from\", \"preamble_bytes\", "
                                   "\"table_bytes\", \"content_bytes\", \"entries\": [{\"index\", "
                                   "\"name\", \"size\", \"original\", \"is_compressed\", "
                                   "\"be_decompressed\", \"compiled\"}...], \"directories\": "
                                   "[{\"directory\", \"entries\", \"size\", \"original\", "
                                   "\"compiled_bytes\"}...], \"types\": [{\"type\", ...}...], "
                                   "\"problems\": [problem...]}; ") +
                           kProblemJsonHelp);
  subcommand->add_option("--html", options.html,
                         "Also write FILE, one HTML page that fetches nothing: a treemap of the "
                         "image by directory and entry, coloured by type, and the tables");
  subcommand->add_option("--budget", options.budget,
                         "Fail (exit 1) when the whole image takes more than BYTES");
  subcommand->add_option("--data-budget", options.data_budget,
                         "Fail (exit 1) when the compiled-in arrays, each page with its closing "
                         "NUL, take more than BYTES");
  subcommand->add_option("--list", options.list,
                         "The reference list the image was made of, which says what is compiled "
                         "in (paths as tool run here sees them); without it, the hp_file.h "
                         "beside IMAGE, if there is one");
  // Adjacent literals join into one string across the #ifdef, so no comma may come between them.
  // The 64 MiB named here is kLargestInflated, 64u << 20, and has to change with it.
  subcommand->footer(
      "Every entry's size is its stored bytes; its original, for a gzip copy (is_compressed\n"
      "not 0), is the page inflated"
#ifdef PAGEIMG_GZIP
      " (\"-\" when it is no gzip copy, cannot be inflated, or is over\n"
      "64 MiB stored or inflated)"
#else
      ", which this build cannot read (\"-\"): it needs libdeflate,\n"
      "which the Windows build has no package of"
#endif
      ".  A compiled-in array is the page and its closing NUL.\n"
      "Shares are of the whole image.  A budget passed is one line, \"IMAGE: over the image\n"
      "budget of N bytes: the image takes N, N over\" or \"over the data budget ...: the\n"
      "compiled-in arrays take N, N over\", then the largest of what counts.  An image that\n"
      "is not sound is reported as verify reports it.  Exit status: 0 within every budget,\n"
      "1 a budget passed, the image not sound or FILE not written, 2 usage error, or\n"
      "IMAGE/BODY/LIST/hp_file.h cannot be opened.");
}

// The cast needs exactly the type SetUpSizeCommand emplaced; with any other it throws
// std::bad_any_cast.
int RunSizeCommand(const CommandOptions& options) {
  return RunSize(std::any_cast<const SizeOptions&>(options));
}
