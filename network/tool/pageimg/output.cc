/*
 * Escapes bytes for the console or JSON, shows image problems in either form, and writes files and
 * directories with a printed reason on failure. PrintImageProblem picks the form by the printer's
 * json field, and both forms pass the message and any name through an escaper. The state kept
 * between calls is JsonArray's empty flag, which must be true when an array starts. A failed open
 * is reported on stderr, a failed write or directory on stdout.
 */
#include "pageimg/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#endif

#include <nlohmann/json.hpp>

#include "io/stream_io.h"
#include "pageimg/command.h"

std::string PrintableText(const std::string& bytes) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass the test for control bytes.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      // Holds a backslash, x, two digits and the closing NUL: byte 0x1B becomes \x1B.
      char escape[5];
      snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::string JsonString(const std::string& bytes) {
  try {
    // dump() checks the UTF-8 and throws type_error when it is broken, which is what leads to the
    // fallback.
    return nlohmann::json(bytes).dump();
  } catch (const nlohmann::json::type_error&) {
    // Not UTF-8: each byte becomes the code point of its value, which the
    // ASCII-only form writes as \u00XX.
    std::string as_code_points;
    for (unsigned char c : bytes) {
      if (c < 0x80) {
        as_code_points += static_cast<char>(c);
      } else {
        as_code_points += static_cast<char>(0xC0 | c >> 6);
        as_code_points += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return nlohmann::json(as_code_points).dump(-1, ' ', true);
  }
}

void PrintJsonItem(JsonArray* array, const std::string& item) {
  // The comma goes before each item but the first, so no item needs to know whether it is the
  // last.
  printf("%s%s", array->empty ? "\n    " : ",\n    ", item.c_str());
  array->empty = false;
}

std::string ImageProblemJson(const ImageProblem& problem) {
  std::string entry = problem.entry == kWholeImage ? "null" : std::to_string(problem.entry);
  std::string name = problem.name == NULL ? "null" : JsonString(problem.name);
  return std::string("{\"severity\": \"") +
         (problem.severity == kProblemError ? "error" : "warning") + "\", \"entry\": " + entry +
         ", \"name\": " + name + ", \"message\": " + JsonString(problem.text) + "}";
}

std::string ImageProblemLine(const std::string& image, const ImageProblem& problem) {
  std::string line = PrintableText(image) + ": ";
  if (problem.entry != kWholeImage) {
    line += "entry " + std::to_string(problem.entry) + " (" + PrintableText(problem.name) + "): ";
  }
  if (problem.severity == kProblemWarning)
    line += "warning: ";
  return line + PrintableText(problem.text) + "\n";
}

void PrintImageProblem(void* printer, const ImageProblem& problem) {
  ImageProblemPrinter* to = static_cast<ImageProblemPrinter*>(printer);
  if (to->json) {
    PrintJsonItem(&to->array, ImageProblemJson(problem));
  } else {
    fputs(ImageProblemLine(to->image, problem).c_str(), stdout);
  }
}

int ReportUnopenedInput(const char* what, const std::string& path) {
  fprintf(stderr, "pageimg: cannot open %s %s: %s\n", what, PrintableText(path).c_str(),
          strerror(errno));
  return kExitUsage;
}

bool WriteReplacement(const std::string& path, const std::string& text, Replacement* replacement) {
  if (WriteWholeReplacement(path.c_str(), text.data(), text.size(), replacement))
    return true;
  printf("%s: cannot be written: %s\n", PrintableText(path).c_str(), LastErrorText());
  return false;
}

bool ReplaceFileWith(const std::string& path, const std::string& text) {
  return WriteReplacement(path, text, NULL);
}

bool MakeDirWhenMissing(const std::string& dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) == 0)
    return true;
#ifdef _WIN32
  int made = _mkdir(dir.c_str());
#else
  // Makes only the last part of the path, so the parent must exist; the umask takes bits off 0777.
  int made = mkdir(dir.c_str(), 0777);
#endif
  if (made == 0)
    return true;
  printf("%s: cannot be made: %s\n", PrintableText(dir).c_str(), strerror(errno));
  return false;
}
