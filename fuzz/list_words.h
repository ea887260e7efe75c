// The words of a reference list as its format defines them, split apart
// from the reader under test: maximal runs of bytes other than the
// separators (0x09 to 0x0D and the blank), up to the first Ctrl-Z.  The
// fuzz targets that read lists take their expectations from it.
#ifndef FUZZ_LIST_WORDS_H_
#define FUZZ_LIST_WORDS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

bool IsListSeparator(unsigned char c);

std::vector<std::string> SplitListWords(const uint8_t* data, size_t size);

#endif  // FUZZ_LIST_WORDS_H_
