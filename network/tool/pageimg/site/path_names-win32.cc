// On Windows a path is wide, and the programs' names are its characters in
// the ANSI code page, the one the system's narrow calls take.
#include "pageimg/site/path_names.h"

#include <windows.h>

namespace {

// The characters of bytes, in code_page.  Returns false when bytes are none
// of that code page's (flags MB_ERR_INVALID_CHARS).
bool WideOf(UINT code_page, DWORD flags, const std::string& bytes, std::wstring* wide) {
  wide->clear();
  if (bytes.empty())
    return true;
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(code_page, flags, bytes.data(), length, NULL, 0);
  wide->resize(static_cast<size_t>(size));
  return size > 0 &&
         MultiByteToWideChar(code_page, flags, bytes.data(), length, &(*wide)[0], size) == size;
}

// Sets *bytes to wide in code_page.  For an ANSI code page that lacks
// characters each one it lacks is a '?', and then false is returned: without
// WC_NO_BEST_FIT_CHARS Windows would put a letter like it in its place ("a"
// for an a with a macron), the name of another file.  A code page of UTF-8
// (the system's may be) lacks none, and Windows refuses both the flag and
// the question for it.
bool BytesOf(UINT code_page, const std::wstring& wide, std::string* bytes) {
  bytes->clear();
  if (wide.empty())
    return true;
  const bool may_lack = code_page == CP_ACP && GetACP() != CP_UTF8;
  const DWORD flags = may_lack ? WC_NO_BEST_FIT_CHARS : 0;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), length, NULL, 0, NULL, NULL);
  bytes->resize(static_cast<size_t>(size));
  BOOL lacked = FALSE;
  return size > 0 &&
         WideCharToMultiByte(code_page, flags, wide.data(), length, &(*bytes)[0], size, NULL,
                             may_lack ? &lacked : NULL) == size &&
         !lacked;
}

}  // namespace

// Without MB_ERR_INVALID_CHARS the ANSI code page takes any bytes.
std::filesystem::path PathOfName(const std::string& name) {
  std::wstring wide;
  WideOf(CP_ACP, 0, name, &wide);
  return std::filesystem::path(wide);
}

bool NameOfPath(const std::filesystem::path& path, std::string* name) {
  return BytesOf(CP_ACP, path.native(), name);
}

bool GenericNameOfPath(const std::filesystem::path& path, std::string* name) {
  return BytesOf(CP_ACP, path.generic_wstring(), name);
}

// UTF-8 holds every character, and without WC_ERR_INVALID_CHARS one the
// name cannot hold, half a pair of surrogates, becomes U+FFFD.
std::string Utf8OfName(const std::string& name) {
  std::wstring wide;
  std::string utf8;
  WideOf(CP_ACP, 0, name, &wide);
  BytesOf(CP_UTF8, wide, &utf8);
  return utf8;
}

bool NameOfUtf8(const std::string& utf8, std::string* name) {
  std::wstring wide;
  return WideOf(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, &wide) && BytesOf(CP_ACP, wide, name);
}
