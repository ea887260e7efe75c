/*
 * Checks an image from front to back and returns a message at the first mismatch. The preamble
 * gives the header and content sizes, and these must agree with the expected entry count and the
 * image's length before the entry table is walked. Each later step relies on the bounds that the
 * earlier ones proved, so the order of the checks matters.
 */
#include "sound_image_check.h"

#include <sstream>

#include "image_bytes.h"

namespace {

// Assembles the value byte by byte, so the host's byte order does not matter: 29 00 00 00 in hex
// gives 41. The caller makes sure that four bytes are there.
uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

int16_t Le16At(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) |
                              static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The text that the stream of a problem holds.
std::string Said(std::ostream& problem) {
  // operator<< returns a plain ostream, so the cast goes back to the real type; it is valid only
  // for a stream that is an ostringstream.
  return static_cast<std::ostringstream&>(problem).str();
}

}  // namespace

std::string SoundImageProblem(const std::string& image, const std::vector<ExpectedEntry>& files) {
  std::ostringstream problem;
  if (image.size() < kPreambleSize)
    return Said(problem << "image of " << image.size() << " bytes");
  if (image.compare(0, kSignatureAndTagSize, kSignatureAndTag, kSignatureAndTagSize) != 0)
    return Said(problem << "signature or tag wrong");
  const uint32_t header_size = Le32At(image, 33);
  const uint32_t content_size = Le32At(image, 37);
  // The first test keeps the unsigned subtraction from wrapping. A header_size of 105 gives (105 -
  // 41) / 32 = 2 entries.
  if (header_size < kPreambleSize || (header_size - kPreambleSize) % kEntrySize != 0)
    return Said(problem << "header_size " << header_size);
  const size_t count = (header_size - kPreambleSize) / kEntrySize;
  if (count != files.size())
    return Said(problem << count << " entries, expected " << files.size());
  // Added in 64 bits, so two large sizes cannot wrap to a matching length. This equality keeps the
  // reads below inside the image.
  if (image.size() != static_cast<uint64_t>(header_size) + content_size) {
    return Said(problem << "length " << image.size() << " != " << header_size << " + "
                        << content_size);
  }
  uint64_t next_offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kPreambleSize + i * kEntrySize;
    const std::string field = image.substr(at, kEntryNameSize);
    const std::string name = field.substr(0, field.find('\0'));
    // A name that fills the field leaves no room for its NUL, and bytes after the first NUL must
    // be NUL too.
    if (name.size() == kEntryNameSize ||
        field.find_first_not_of('\0', name.size()) != std::string::npos) {
      return Said(problem << "entry " << i << ": name field not NUL padded");
    }
    const uint32_t size = Le32At(image, at + 20);
    const uint32_t offset = Le32At(image, at + 24);
    // Contents must follow one another without gap or overlap: 5 bytes at offset 0 and their NUL
    // put the next at 6.
    if (offset != next_offset) {
      return Said(problem << "entry " << i << ": offset " << offset << ", expected "
                          << next_offset);
    }
    // The 1 counts the closing NUL, so reading it below stays within the content area.
    if (static_cast<uint64_t>(offset) + size + 1 > content_size)
      return Said(problem << "entry " << i << ": beyond the content area");
    const std::string content = image.substr(header_size + offset, size);
    if (image[header_size + offset + size] != '\0')
      return Said(problem << "entry " << i << ": no NUL after its content");
    const ExpectedEntry& want = files[i];
    if (name != want.name || content != want.content ||
        Le16At(image, at + 28) != want.is_compressed ||
        Le16At(image, at + 30) != want.be_decompressed) {
      return Said(problem << "entry " << i << " holds " << name << " (" << size << " bytes, flags "
                          << Le16At(image, at + 28) << " " << Le16At(image, at + 30)
                          << "), expected " << want.name << " (" << want.content.size()
                          << " bytes, flags " << want.is_compressed << " " << want.be_decompressed
                          << ")");
    }
    next_offset = static_cast<uint64_t>(offset) + size + 1;
  }
  // Catches bytes left over after the last entry; with no entries, content_size must be 0.
  if (next_offset != content_size)
    return Said(problem << "content area longer than its entries");
  return "";
}
