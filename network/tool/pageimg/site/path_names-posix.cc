// On POSIX a path is its name's bytes, both ways.
#include "pageimg/site/path_names.h"

std::filesystem::path PathOfName(const std::string& name) {
  return std::filesystem::path(name);
}

bool NameOfPath(const std::filesystem::path& path, std::string* name) {
  *name = path.string();
  return true;
}

bool GenericNameOfPath(const std::filesystem::path& path, std::string* name) {
  *name = path.generic_string();
  return true;
}

std::string Utf8OfName(const std::string& name) {
  return name;
}

// Bytes that are not valid UTF-8 are accepted too: unlike on Windows, nothing is checked here, so
// a caller learns nothing about utf8 from the true it gets.
bool NameOfUtf8(const std::string& utf8, std::string* name) {
  *name = utf8;
  return true;
}
