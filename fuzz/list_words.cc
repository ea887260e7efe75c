/*
 * Splits a buffer into words in one pass, testing bytes with IsListSeparator and collecting the
 * rest.
 */
#include "list_words.h"

namespace {

const unsigned char kEndOfTextFile = 0x1A;

}  // namespace

bool IsListSeparator(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<std::string> SplitListWords(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < size && data[i] != kEndOfTextFile; ++i) {
    if (!IsListSeparator(data[i])) {
      word += static_cast<char>(data[i]);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // In "a b" no separator follows "b", so the loop ends with it still unstored.
  if (!word.empty())
    words.push_back(word);
  return words;
}
