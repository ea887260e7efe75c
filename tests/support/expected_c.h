// The C text the tool generates, built by hand from the forms the firmware
// build expects: a C array file for a page, and hp_file.h over many.
#ifndef TESTS_SUPPORT_EXPECTED_C_H_
#define TESTS_SUPPORT_EXPECTED_C_H_

#include <string>
#include <vector>

// The names one page's generated C goes by.
struct CArrayNames {
  std::string page;    // as the server knows it
  std::string c_file;  // the C file written
  std::string array;   // the far array it holds
};

// text with only its ASCII letters in upper case, as length macros are named.
std::string MacroCase(std::string text);

// The C array file holding bytes: LF line ends, no final line end, twelve
// items a line, and a length macro that keeps the low 16 bits.
std::string CArrayFile(const CArrayNames& names, const std::string& bytes);

// hp_file.h with an include and a table row for every page, CR LF line ends.
std::string HeaderFile(const std::vector<CArrayNames>& pages);

#endif  // TESTS_SUPPORT_EXPECTED_C_H_
