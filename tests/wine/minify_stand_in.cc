// minify_stand_in --type TYPE: the Windows pass's stand-in for the minify
// program, which has no Windows build to run under Wine.  Copies its
// standard input to its standard output as it reads it, without the blanks,
// tabs and line ends, so that a caller must keep both pipes moving at once.
// Input that holds "=;" once those are gone fails as minify fails on it:
// "ERROR: cannot minify stdin: unexpected ; in expression" on standard
// error, exit status 1, the rest of the input unread.  Exit status 2, saying
// why, when the arguments are not --type and one of minify's types.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* const types[] = {"html", "css", "js", "svg", "json", "xml"};
  bool typed = false;
  for (const char* type : types)
    typed = typed || (argc == 3 && strcmp(argv[1], "--type") == 0 && strcmp(argv[2], type) == 0);
  if (!typed) {
    fprintf(stderr, "minify_stand_in: takes --type and one of html, css, js, svg, json, xml\n");
    return 2;
  }
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  char buffer[4096];
  char last = '\0';  // the last byte kept
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    size_t kept = 0;
    for (size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        continue;
      if (last == '=' && c == ';') {
        fprintf(stderr, "ERROR: cannot minify stdin: unexpected ; in expression\n");
        return 1;
      }
      buffer[kept++] = c;
      last = c;
    }
    if (fwrite(buffer, 1, kept, stdout) != kept)
      return 1;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
