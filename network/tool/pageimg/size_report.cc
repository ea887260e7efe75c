/*
 * Adds up what an image's bytes go to. MakeSizeReport passes over the entries once, finding or
 * making each one's directory and type group with GroupOf and adding to both. It then sorts the
 * groups and rewrites the group indexes stored per entry to match the new order. The small
 * functions for names, shares and counts are shared with the code that prints the report, so that
 * its figures are formed in one way.
 */
#include "pageimg/size_report.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_map>

namespace {

// The index of the group name in groups, which by_name finds, made when
// there is none yet.
uint32_t GroupOf(const std::string& name, std::vector<SizeGroup>* groups,
                 std::unordered_map<std::string, uint32_t>* by_name) {
  // emplace changes nothing when the name is there already, so the size offered as index is used
  // only for a new group, which the push_back then puts at just that index.
  auto found = by_name->emplace(name, static_cast<uint32_t>(groups->size()));
  if (found.second)
    groups->push_back(SizeGroup{name, 0, 0, {true, 0}, 0});
  return found.first->second;
}

void AddToGroup(const ImageEntry& entry, const EntrySize& size, SizeGroup* group) {
  ++group->entries;
  group->stored += entry.size;
  // One unknown original makes the group's unknown for good, which is why GroupOf starts it as
  // known. The byte sum runs on regardless and means something only while known is true.
  group->original.known = group->original.known && size.original.known;
  group->original.bytes += size.original.bytes;
  if (size.compiled)
    group->compiled += ArrayBytes(entry.size);
}

void SortLargestFirst(std::vector<SizeGroup>* groups) {
  // GroupOf makes one group per name, so the name settles every tie and the order does not depend
  // on the order of the entries.
  std::sort(groups->begin(), groups->end(), [](const SizeGroup& a, const SizeGroup& b) {
    return a.stored != b.stored ? a.stored > b.stored : a.name < b.name;
  });
}

}  // namespace

std::vector<SizePart> ImageParts(const SizeReport& report) {
  // The last item is the sum of the three before it, so adding up the list would count the image
  // twice.
  return {{"preamble", report.preamble_bytes},
          {"entry table", report.table_bytes},
          {"contents", report.content_bytes},
          {"image", report.image_bytes}};
}

size_t ShownEntries(size_t top, size_t count) {
  return top == 0 || top > count ? count : top;
}

uint64_t ArrayBytes(uint64_t size) {
  return size + 1;
}

std::string EntryDirectory(const ImageEntry& entry) {
  const std::string name(entry.name, entry.name_length);
  // "a/b/c.html" gives "a/b", and "index.html" gives ".".
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

std::string EntryType(const ImageEntry& entry) {
  const std::string name(entry.name, entry.name_length);
  const size_t slash = name.rfind('/');
  const size_t last_part = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  // A dot before the last part belongs to a directory, as in "v1.2/readme", and one at its start
  // marks no type, as in "a/.config". "LOGO.PNG" gives "png", and "page.html.gz" gives "gz".
  if (dot == std::string::npos || dot <= last_part)
    return "";
  std::string type = name.substr(dot + 1);
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

// originals and compiled are read at each entry's index, so they need the entries' order and at
// least their length. header_size must be no less than kImageHeaderSize, which is subtracted from
// it.
SizeReport MakeSizeReport(const ImageHeader& header, const std::vector<ImageEntry>& entries,
                          const std::vector<OriginalSize>& originals,
                          const std::vector<bool>& compiled) {
  SizeReport report;
  report.preamble_bytes = kImageHeaderSize;
  report.table_bytes = header.header_size - kImageHeaderSize;
  report.content_bytes = header.content_size;
  report.image_bytes = static_cast<uint64_t>(header.header_size) + header.content_size;
  report.compiled_entries = 0;
  report.compiled_bytes = 0;
  std::unordered_map<std::string, uint32_t> directories, types;
  report.sizes.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ImageEntry& entry = entries[i];
    EntrySize size = {entry.size, originals[i], compiled[i],
                      GroupOf(EntryDirectory(entry), &report.directories, &directories),
                      GroupOf(EntryType(entry), &report.types, &types)};
    // The pointers are taken after both GroupOf calls, since a group added there can move the
    // vector's elements.
    AddToGroup(entry, size, &report.directories[size.directory]);
    AddToGroup(entry, size, &report.types[size.type]);
    if (size.compiled) {
      ++report.compiled_entries;
      report.compiled_bytes += ArrayBytes(entry.size);
    }
    report.sizes.push_back(size);
  }
  // The groups are sorted once every entry knows its own.
  std::vector<uint32_t> directory_rank(report.directories.size()), type_rank(report.types.size());
  SortLargestFirst(&report.directories);
  SortLargestFirst(&report.types);
  // The maps still give each name's index from before the sort. If "a" was 0 and "b" 1, and "b" is
  // larger, then rank[1] becomes 0 and rank[0] becomes 1.
  for (size_t i = 0; i < report.directories.size(); ++i)
    directory_rank[directories[report.directories[i].name]] = static_cast<uint32_t>(i);
  for (size_t i = 0; i < report.types.size(); ++i)
    type_rank[types[report.types[i].name]] = static_cast<uint32_t>(i);
  for (EntrySize& size : report.sizes) {
    size.directory = directory_rank[size.directory];
    size.type = type_rank[size.type];
  }
  report.largest.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    report.largest[i] = static_cast<uint32_t>(i);
  // Stability keeps equal sizes in table order: sizes 5, 9, 5 give 1, 0, 2.
  std::stable_sort(report.largest.begin(), report.largest.end(),
                   [&](uint32_t a, uint32_t b) { return entries[a].size > entries[b].size; });
  return report;
}

std::string KibText(uint64_t bytes) {
  char text[32];
  // 1536 bytes give "1.5", and a count under about 51 bytes rounds to "0.0".
  snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1024);
  return text;
}

std::string ShareText(uint64_t part, uint64_t whole) {
  char text[32];
  // The test for zero comes before the division; 1 of 3 gives "33.3". Each share is rounded by
  // itself, so a column need not add up to exactly 100.
  snprintf(text, sizeof text, "%.1f",
           whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}
