/*
 * Assembles the expected C text piece by piece, with fixed column widths, so that a test can
 * compare whole files. Both generators share the star line, the padding and the macro naming, so
 * the length macro a table row names is the one the array file defines. The array file keeps its
 * LF line ends; the header is converted to CR LF as its last step.
 */
#include "expected_c.h"

#include <stdio.h>

#include "sample_bytes.h"

namespace {

const char kStarLine[] =
    "/******************************************************************************/";

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

std::string PadTo(const std::string& text, size_t width) {
  // Text already at or over width stays uncut; the test also keeps the unsigned subtraction from
  // wrapping.
  return text + Blanks(text.size() < width ? width - text.size() : 0);
}

}  // namespace

std::string MacroCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string CArrayFile(const CArrayNames& names, const std::string& bytes) {
  // 16 characters, the 12-wide name, 50 blanks and the closing mark make 80 columns.
  std::string text = std::string(kStarLine) + "\n/* Module Name: " + PadTo(names.c_file, 12) +
                     Blanks(50) + "*/\n/* Description: this is a HEX array for " +
                     PadTo(names.page, 12) + Blanks(26) +
                     "*/\n/* History:     QZT:Created                    02/27/03    Version 0.1 "
                     "*/\n" +
                     kStarLine + "\n\n\nchar __far " + names.array + "[] = {\n    ";
  for (size_t i = 0; i < bytes.size(); ++i) {
    char item[8];
    // Without the unsigned cast, a byte such as 0x80 could sign-extend and print as 0xFFFFFF80.
    snprintf(item, sizeof item, "0x%02X, ", static_cast<unsigned char>(bytes[i]));
    text += item;
    if (i % 12 == 11)
      text += "\n    ";
  }
  // The closing 0x00 is not counted in the length, which wraps: 65536 bytes give 0.
  return text + "0x00\n};\n\n#define " + MacroCase(names.array) + "_LEN  (unsigned int)" +
         std::to_string(bytes.size() & 0xFFFF) + "\n\n\n/* End of " + names.c_file + " */";
}

std::string HeaderFile(const std::vector<CArrayNames>& pages) {
  std::string text =
      std::string(kStarLine) + "\n/* Module Name: hp_file.h" + Blanks(3 + 50) +
      "*/\n/* Description: This is the header file for all html files." + Blanks(19) +
      "*/\n/* History:     QZT:Created                    2/27/03    Version 0.1 */\n" + kStarLine +
      "\n\n\n/* include file */\n";
  for (const CArrayNames& page : pages)
    text += "#include \"" + page.c_file + "\"\n";
  text += "\n\n/* HTML static file */\nstruct HTTPS_FileStaticTable HTTPS_FileIndex[] =\n{\n";
  for (const CArrayNames& page : pages) {
    text += "    { \"" + PadTo(page.page + "\", ", 12 + 3) + PadTo(page.array + ", ", 23 + 2) +
            MacroCase(page.array) + "_LEN },\n";
  }
  text += "    { \"\", NULL, 0 }\n};\n\n\n/* End of hp_file.h */\n";
  return WithCrLf(text);
}
