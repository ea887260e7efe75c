// A text page minified by Debian's minify program (package minify), run as a
// child over pipes: the page on its standard input, the minified page taken
// from its standard output, so that no file of the page's is named to it.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_MINIFY_PAGE_H_
#define NETWORK_TOOL_PAGEIMG_SITE_MINIFY_PAGE_H_

#include <string>

// The program minify is, found on PATH where it holds no '/' (on Windows no
// '/', '\\' or ':', and with ".exe" where its name has no extension).
extern const char kMinifyProgram[];  // "minify"

// The type minify is given for the page at path, by its extension in any
// letter case (html, htm as html, css, js, svg, json, xml), or NULL for a
// page it is not given: another type, or a name holding ".min.", minified
// already (again, its copy can grow).
const char* MinifiedType(const std::string& path);

// program as MinifyPage finds it (on PATH, unless it holds a '/'), by its
// path, size and time, so that an upgraded minifier is told from the one
// before; program itself when it is not found.
std::string MinifierIdentity(const std::string& program);

// Minifies page, of type, with program.  Returns "" with *minified set, or
// why it failed: minify's own message (its first line, without the name it
// gives standard input), or how the program ended.  On POSIX, from the
// first call on, SIGPIPE is ignored, so that a minifier that stops reading
// ends no thread.  Threads may minify side by side.
std::string MinifyPage(const std::string& program, const char* type, const std::string& page,
                       std::string* minified);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_MINIFY_PAGE_H_
