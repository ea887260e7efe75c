#include "pageimg/site/minify_page.h"

#include <string.h>

#include "pageimg/site/minify_system.h"

const char kMinifyProgram[] = "minify";

namespace {

const char* const kMinifiedTypes[][2] = {
    {".html", "html"}, {".htm", "html"},  {".css", "css"}, {".js", "js"},
    {".svg", "svg"},   {".json", "json"}, {".xml", "xml"},
};

// What minify prints before its message about standard input.
const char kMessageStart[] = "ERROR: cannot minify stdin: ";

bool EndsWithInAnyCase(const std::string& text, const char* suffix) {
  const size_t length = strlen(suffix);
  return text.size() > length &&
         strncasecmp(text.c_str() + text.size() - length, suffix, length) == 0;
}

// The first line of what minify said, without the name it gives its input
// and without the CR of a line end in a Windows program's text mode.
std::string MessageOf(const std::string& said) {
  std::string line = said.substr(0, said.find('\n'));
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line.compare(0, strlen(kMessageStart), kMessageStart) == 0)
    line = line.substr(strlen(kMessageStart));
  return line;
}

}  // namespace

const char* MinifiedType(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (path.find(".min.", slash == std::string::npos ? 0 : slash) != std::string::npos)
    return NULL;
  for (const auto& type : kMinifiedTypes) {
    if (EndsWithInAnyCase(path, type[0]))
      return type[1];
  }
  return NULL;
}

std::string MinifyPage(const std::string& program, const char* type, const std::string& page,
                       std::string* minified) {
  minified->clear();
  const MinifierRun run = RunMinifier(program, type, page, minified);
  if (!run.failure.empty())
    return "cannot be minified: " + run.failure;
  if (run.exited && run.status == 0)
    return "";
  if (!run.said.empty())
    return "cannot be minified: " + MessageOf(run.said);
  if (run.exited)
    return "cannot be minified: " + program + " ended with exit status " +
           std::to_string(run.status);
  return "cannot be minified: " + program + " ended by signal " + std::to_string(run.status);
}
