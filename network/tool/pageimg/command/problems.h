// The problems pageimg's commands find: each a line of its command's own form
// on the console, and in JSON one shape for every command, an object with the
// same keys in the same order.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_PROBLEMS_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_PROBLEMS_H_

#include <stdint.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "pageimg/command/json_output.h"

// The JSON shape of a problem, as every command's --help states it.
extern const char kProblemJsonHelp[];

struct Problem {
  ProblemSeverity severity;
  std::string file;      // the image, list, page or copy it is about, as given
  int64_t entry;         // the image entry's index, or kWholeImage
  const char* name;      // that entry's name, or NULL
  unsigned long line;    // in the list, from 1; 0 for none
  unsigned long column;  // in bytes, from 1; 0 for none
  std::string message;
};

// {"severity", "file", "entry", "name", "line", "column", "message"}, each
// absent part null.
nlohmann::ordered_json ProblemJson(const Problem& problem);

// The JSON object of one problem of image.
nlohmann::ordered_json ImageProblemJson(const std::string& image, const ImageProblem& problem);

// The text line of one problem of image, with its line end:
// "IMAGE: entry N (name): text", "IMAGE: text", or for a place in an entry's
// page "NAME:LINE:COLUMN: text"; "warning: " before the text of a warning.
std::string ImageProblemLine(const std::string& image, const ImageProblem& problem);

// The last line of an image's check, with its line end:
// "IMAGE: N entries, N errors, N warnings".
std::string ImageSummaryLine(const std::string& image, uint32_t entries, unsigned long errors,
                             unsigned long warnings);

// Where the problems of one image go.
struct ImageProblemPrinter {
  std::string image;   // the image's name, as given
  JsonDocument* json;  // the document whose open array takes them; NULL for text
};

// The ProblemReporter function for a printer passed as its context.
void PrintImageProblem(void* printer, const ImageProblem& problem);

// The problems of one image, kept to be printed behind what they would break
// into: the rows of a table, or a report that only a sound image gets.
struct CollectedImageProblems {
  std::string image;  // the image's name, as given
  bool json;          // kept as JSON objects instead of text lines
  std::vector<std::string> lines;
  std::vector<nlohmann::ordered_json> objects;
};

// The ProblemReporter function for collected problems passed as its context.
void CollectImageProblem(void* collected, const ImageProblem& problem);

// Prints the collected problems: each line to standard output, or each
// object as an item of the array open in document.
void PrintCollectedProblems(const CollectedImageProblems& problems, JsonDocument* document);

// Why an input cannot be opened, as errno says: "not a regular file" for
// EINVAL, which the openers of inputs give for a directory or a device.
const char* UnopenedInputReason();

// "pageimg: cannot open WHAT PATH: why" and its line end, the reason
// UnopenedInputReason's.
std::string UnopenedInputLine(const char* what, const std::string& path);

// Prints UnopenedInputLine to standard error.  Returns kExitUsage.
int ReportUnopenedInput(const char* what, const std::string& path);

// Returns kExitClean where dir names a directory, else ReportUnopenedInput's.
int CheckInputDirectory(const std::string& dir);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_PROBLEMS_H_
