// Fuzzes the page image reader and its soundness check: the input is an image.
// It is checked whole and as a head and a body cut at a place the first byte
// picks, and both checks must report the very same problems.  The verdict must
// agree with an independent reading of the bytes in memory: no error exactly
// when the image is sound, and one warning for every later entry of a name
// used before.  Neither check may read past the image or hang.
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "image/image_check.h"
#include "scratch_files.h"

namespace {

const size_t kPreamble = 41;
const size_t kEntry = 32;
const size_t kNameField = 20;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Verdict {
  bool sound;
  unsigned long names_used_again;
};

// The format's rules read straight off the bytes.
Verdict ReadVerdict(const uint8_t* data, size_t size) {
  Verdict verdict = {false, 0};
  if (size < kPreamble || memcmp(data, "QZT Semiconductor Co., Ltd.\0HTML\0", 33) != 0)
    return verdict;
  const uint64_t header_size = Le32(data + 33);
  const uint64_t content_size = Le32(data + 37);
  if (header_size < kPreamble || (header_size - kPreamble) % kEntry != 0 || header_size > size)
    return verdict;
  bool sound = content_size == size - header_size;
  uint64_t chain = 0;
  std::set<std::string> names;
  for (uint64_t at = kPreamble; at < header_size; at += kEntry) {
    const uint8_t* entry = data + at;
    const size_t name_length = strnlen(reinterpret_cast<const char*>(entry), kNameField);
    sound = sound && name_length > 0 && name_length < kNameField;
    // Nothing but NULs after the name: what both writers leave.
    for (size_t i = name_length; i < kNameField; ++i)
      sound = sound && entry[i] == 0;
    if (!names.insert(std::string(reinterpret_cast<const char*>(entry), name_length)).second)
      ++verdict.names_used_again;
    const uint64_t file_size = Le32(entry + 20);
    const uint64_t offset = Le32(entry + 24);
    sound = sound && offset == chain;
    chain += file_size + 1;
    const bool inside = offset + file_size + 1 <= size - header_size;
    sound = sound && inside && data[header_size + offset + file_size] == 0;
  }
  verdict.sound =
      sound && chain == content_size && data[0] == 'Q' && memcmp(data + 33, "00000000", 8) != 0;
  return verdict;
}

void Collect(void* context, const ImageProblem& problem) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      std::to_string(problem.severity) + " " + std::to_string(problem.entry) + " " +
      (problem.name != NULL ? problem.name : "-") + ": " + problem.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = CreateScratchDir("image_reader_fuzzer", 0);
  static const std::string whole = dir + "/image";
  static const std::string head = dir + "/head";
  static const std::string body = dir + "/body";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = size == 0 ? 0 : size * data[0] / 256;
  FUZZ_CHECK(WriteWholeFile(whole, bytes));
  FUZZ_CHECK(WriteWholeFile(head, bytes.substr(0, cut)));
  FUZZ_CHECK(WriteWholeFile(body, bytes.substr(cut)));

  std::vector<std::string> from_whole;
  ProblemReporter whole_reporter = {Collect, &from_whole, 0, 0, 0, false};
  FUZZ_CHECK(CheckImage(whole.c_str(), NULL, &whole_reporter));
  std::vector<std::string> from_parts;
  ProblemReporter parts_reporter = {Collect, &from_parts, 0, 0, 0, false};
  FUZZ_CHECK(CheckImage(head.c_str(), body.c_str(), &parts_reporter));
  FUZZ_CHECK(from_whole == from_parts);

  const Verdict verdict = ReadVerdict(data, size);
  FUZZ_CHECK((whole_reporter.errors == 0) == verdict.sound);
  if (verdict.sound)
    FUZZ_CHECK(whole_reporter.warnings == verdict.names_used_again);
  return 0;
}
