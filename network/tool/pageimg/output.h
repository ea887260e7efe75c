// How pageimg shows what it did not make itself (names from images, words
// from lists, paths) on the console and in JSON, and how it prints the
// problems of an image.
#ifndef NETWORK_TOOL_PAGEIMG_OUTPUT_H_
#define NETWORK_TOOL_PAGEIMG_OUTPUT_H_

#include <stdint.h>

#include <string>

#include "image/image_check.h"
#include "io/replacement.h"

// bytes with every control byte (below 0x20, and 0x7F) as \xHH, so that no
// name moves the cursor or clears a terminal; other bytes stay as they are.
std::string PrintableText(const std::string& bytes);

// The JSON string of bytes: as they are when they are UTF-8, otherwise with
// every byte from 0x80 up written as \u00XX.
std::string JsonString(const std::string& bytes);

// Prints the items of a JSON array one by one, with the commas between them.
struct JsonArray {
  bool empty;
};

void PrintJsonItem(JsonArray* array, const std::string& item);

// Where the problems of one image go.  In text each is a line
// "IMAGE: entry N (name): text" or "IMAGE: text", "warning: " before the text
// of a warning; in JSON an object of the array being printed.
struct ImageProblemPrinter {
  std::string image;  // the image's name, as given
  bool json;
  JsonArray array;
};

// The ProblemReporter function for a printer passed as its context.
void PrintImageProblem(void* printer, const ImageProblem& problem);

// The text line of one problem of image, with its line end.
std::string ImageProblemLine(const std::string& image, const ImageProblem& problem);

// The JSON object of one problem.
std::string ImageProblemJson(const ImageProblem& problem);

// Writes text as the whole of a replacement of the file at path, left pending
// in *replacement for the caller to commit or discard (committed at once when
// replacement is NULL).  Returns true, or false after printing
// "PATH: cannot be written: why" with nothing pending.
bool WriteReplacement(const std::string& path, const std::string& text, Replacement* replacement);

// Writes text as the whole of the file at path, under a temporary name moved
// over it only once complete.  Returns true, or false after printing
// "PATH: cannot be written: why" with the file left as it was.
bool ReplaceFileWith(const std::string& path, const std::string& text);

// Makes the directory dir when it is missing.  Returns true, or false after
// printing "DIR: cannot be made: why".
bool MakeDirWhenMissing(const std::string& dir);

// Prints to standard error that path cannot be opened, with the reason in
// errno.  Returns kExitUsage.
int ReportUnopenedInput(const char* what, const std::string& path);

#endif  // NETWORK_TOOL_PAGEIMG_OUTPUT_H_
