/*
 * Fills a map from lower-case extension to type, first from the built-in array and then from a
 * table file, and looks names up in it. Both fills insert without overwriting, so their order
 * decides which type wins. Lookups lower the name's extension, so a key that is not in lower case
 * would never be found.
 */
#include "pageimg/serve/serve_types.h"

#include <fstream>
#include <sstream>

#include "pageimg/serve/serve_http.h"

namespace {

// The types the tests fix, and those a web UI's pages take that a system's
// table may give otherwise (ico) or lack.
const struct {
  const char* extension;
  const char* type;
} kBuiltInTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},
    {"oga", "audio/ogg"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"webmanifest", "application/manifest+json"},
    {"class", "application/java-vm"},
    {"jar", "application/java-archive"},
    {"jnlp", "application/x-java-jnlp-file"},
};

// ContentTypeOfName returns a reference, so its fallback has to be a string that outlives the
// call.
const std::string kUnknownType = "application/octet-stream";

}  // namespace

void ReadContentTypes(const char* path, ContentTypes* types) {
  types->of_extension.clear();
  for (const auto& known : kBuiltInTypes)
    types->of_extension.emplace(known.extension, known.type);
  std::ifstream table(path);
  std::string line;
  while (std::getline(table, line)) {
    // Without a "#" find gives npos, and substr then takes the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string type;
    std::string extension;
    if (!(words >> type) || type.find('/') == std::string::npos)
      continue;
    // emplace leaves an extension the table has already.
    while (words >> extension)
      types->of_extension.emplace(LoweredAscii(extension), type);
  }
}

// The result may refer into types, so it must not be used after ReadContentTypes has cleared that
// map.
const std::string& ContentTypeOfName(const ContentTypes& types, const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // In "a.b/c" the last dot is at 1 and the slash at 3, so the dot belongs to the directory.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return kUnknownType;
  auto found = types.of_extension.find(LoweredAscii(name.substr(dot + 1)));
  return found != types.of_extension.end() ? found->second : kUnknownType;
}
