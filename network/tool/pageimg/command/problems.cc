/*
 * Turns the problems of an image, and inputs that would not open, into text lines or JSON objects.
 * PrintImageProblem and CollectImageProblem take the same arguments: one prints at once, the other
 * keeps its results for PrintCollectedProblems to print later. The functions for unopened inputs
 * take their reason from errno, so they must run before another call changes it.
 */
#include "pageimg/command/problems.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/printable_text.h"

const char kProblemJsonHelp[] =
    "a problem is {\"severity\": \"error\" or \"warning\", \"file\", \"entry\", \"name\", "
    "\"line\", \"column\", \"message\"}: the image, list, page or copy it is about, the image "
    "entry's index and name, the line and column (in bytes) in a list or in that entry's page, "
    "null where a part does not apply";

nlohmann::ordered_json ProblemJson(const Problem& problem) {
  // A json value made without arguments is null, so a part that does not apply keeps its key.
  const nlohmann::ordered_json none;
  nlohmann::ordered_json object;
  object["severity"] = problem.severity == kProblemError ? "error" : "warning";
  object["file"] = problem.file;
  // The number is wrapped so that both arms of the conditional have one type.
  object["entry"] = problem.entry == kWholeImage ? none : nlohmann::ordered_json(problem.entry);
  object["name"] = problem.name == NULL ? none : nlohmann::ordered_json(problem.name);
  object["line"] = problem.line == 0 ? none : nlohmann::ordered_json(problem.line);
  object["column"] = problem.column == 0 ? none : nlohmann::ordered_json(problem.column);
  object["message"] = problem.message;
  return object;
}

nlohmann::ordered_json ImageProblemJson(const std::string& image, const ImageProblem& problem) {
  return ProblemJson(Problem{problem.severity, image, problem.entry, problem.name, problem.line,
                             problem.column, problem.text});
}

// The name must not be NULL when the problem has a line or an entry, since a string is made from
// it.
std::string ImageProblemLine(const std::string& image, const ImageProblem& problem) {
  std::string line = PrintableText(image) + ": ";
  if (problem.line != 0) {
    // A place in an entry's page, as compilers print one.
    line = PrintableText(problem.name) + ":" + std::to_string(problem.line) + ":" +
           std::to_string(problem.column) + ": ";
  } else if (problem.entry != kWholeImage) {
    line += "entry " + std::to_string(problem.entry) + " (" + PrintableText(problem.name) + "): ";
  }
  if (problem.severity == kProblemWarning)
    line += "warning: ";
  // The line end is added after the escaping, which would turn it into \x0A.
  return line + PrintableText(problem.text) + "\n";
}

std::string ImageSummaryLine(const std::string& image, uint32_t entries, unsigned long errors,
                             unsigned long warnings) {
  // One entry with two warnings gives "IMAGE: 1 entry, 0 errors, 2 warnings".
  return PrintableText(image) + ": " + Counted(entries, "entry", "entries") + ", " +
         Counted(errors, "error", "errors") + ", " + Counted(warnings, "warning", "warnings") +
         "\n";
}

void PrintImageProblem(void* printer, const ImageProblem& problem) {
  // The cast is unchecked: printer must point to an ImageProblemPrinter. With json set, an array
  // must already be open in that document.
  ImageProblemPrinter* to = static_cast<ImageProblemPrinter*>(printer);
  if (to->json != NULL) {
    PrintJsonItem(to->json, ImageProblemJson(to->image, problem));
  } else {
    fputs(ImageProblemLine(to->image, problem).c_str(), stdout);
  }
}

void CollectImageProblem(void* collected, const ImageProblem& problem) {
  CollectedImageProblems* problems = static_cast<CollectedImageProblems*>(collected);
  // The form is chosen as each problem arrives, so json must be set before the first one.
  if (problems->json) {
    problems->objects.push_back(ImageProblemJson(problems->image, problem));
  } else {
    problems->lines.push_back(ImageProblemLine(problems->image, problem));
  }
}

void PrintCollectedProblems(const CollectedImageProblems& problems, JsonDocument* document) {
  // The document is used only for collected objects; text lines go straight to standard output.
  for (const nlohmann::ordered_json& object : problems.objects)
    PrintJsonItem(document, object);
  for (const std::string& line : problems.lines)
    fputs(line.c_str(), stdout);
}

const char* UnopenedInputReason() {
  // The inputs are opened only as regular files, which is what EINVAL says
  // this one is not: a directory or a device.
  return errno == EINVAL ? "not a regular file" : strerror(errno);
}

std::string UnopenedInputLine(const char* what, const std::string& path) {
  return std::string("pageimg: cannot open ") + what + " " + PrintableText(path) + ": " +
         UnopenedInputReason() + "\n";
}

int ReportUnopenedInput(const char* what, const std::string& path) {
  fputs(UnopenedInputLine(what, path).c_str(), stderr);
  return kExitUsage;
}

int CheckInputDirectory(const std::string& dir) {
  struct stat info;
  // stat follows links, so a link to a directory passes.
  if (stat(dir.c_str(), &info) != 0)
    return ReportUnopenedInput("directory", dir);
  if (!S_ISDIR(info.st_mode)) {
    // stat succeeded and left no reason behind, so one is set for the message to read.
    errno = ENOTDIR;
    return ReportUnopenedInput("directory", dir);
  }
  return kExitClean;
}
