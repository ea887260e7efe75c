// pageimg diff [--json] [--old-body B] [--new-body B] OLD NEW: the entries
// added, removed and changed (in bytes or flags) between two images, in name
// order, each with its size's change, and the total; the exit status as
// diff(1) gives it.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "io/block_copy.h"
#include "io/console.h"
#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/image_entries.h"

namespace {

// diff(1)'s exit statuses.
const int kExitSame = 0;
const int kExitDifferent = 1;
const int kExitTrouble = 2;

// Each image has its own arguments, so one side may be a head file with a body while the other is
// a single file.
struct DiffOptions {
  ImageArguments old_image;
  ImageArguments new_image;
  bool json = false;
};

enum ChangeKind { kAdded, kRemoved, kChanged };

// Indexed by ChangeKind, as counts in PrintChanges is, so a new kind needs a name here and a place
// there.
const char* const kChangeNames[] = {"added", "removed", "changed"};

// An entry that differs, by its index in either image (-1 where it has
// none).
struct Change {
  // FindChanges first gives kChanged to every pair of one name, and drops the pairs that turn out
  // equal only at its end.
  ChangeKind kind;
  int64_t old_index;
  int64_t new_index;
  // For a pair, set from the sizes first and by CompareFiles where the sizes are equal. It stays
  // false for an entry added or removed, which PrintChanges allows for in its JSON.
  bool bytes_differ;
  bool flags_differ;
};

// The indices of entries in the byte order of their names, entries of one
// name in table order.
std::vector<uint32_t> NameOrder(const std::vector<ImageEntry>& entries) {
  // Starts as 0, 1, 2 and so on, and only these indices are moved, never the entries. For the
  // names b, a, b the result is 1, 0, 2: the stable sort keeps the two b in table order, on which
  // the pairing in FindChanges rests.
  std::vector<uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<uint32_t>(i);
  const auto before = [&](uint32_t a, uint32_t b) {
    return strcmp(entries[a].name, entries[b].name) < 0;
  };
  // ref lists a tree's pages in name order: their image is in order already.
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::stable_sort(order.begin(), order.end(), before);
  return order;
}

// Whether the files of two entries of one size hold the same bytes.  Returns
// false, errno set, when either cannot be read.
bool CompareFiles(ImageReadBack* old_image, const ImageEntry& old_entry, ImageReadBack* new_image,
                  const ImageEntry& new_entry, bool* differ) {
  // Static keeps the two buffers off the stack; as all calls share them, two threads must not be
  // in here at once.
  static Block blocks[2];
  // Cleared so that an old error is not taken for this one: FindChanges reads an errno still 0
  // after a failure as a file that changed while it was read.
  errno = 0;
  // An entry's offset counts from the end of the header: with a header of 64 bytes, offset 100 is
  // byte 164 of the image. The sum is made in 64 bits so that it does not wrap at 32.
  const uint64_t old_at =
      static_cast<uint64_t>(old_image->walk.preamble.header.header_size) + old_entry.offset;
  const uint64_t new_at =
      static_cast<uint64_t>(new_image->walk.preamble.header.header_size) + new_entry.offset;
  if (!SeekImage(&old_image->walk.content, old_at) || !SeekImage(&new_image->walk.content, new_at))
    return false;
  // With the NUL behind each, which a sound image holds, so that the next
  // files of images in one order follow without a move.
  uint64_t first_difference = 0;
  const BlockCompare compared = CompareBlocks(
      ReadImageBlock, &old_image->walk.content, ReadImageBlock, &new_image->walk.content,
      static_cast<uint64_t>(old_entry.size) + 1, blocks, &first_difference);
  *differ = compared == kBlocksDiffer;
  // When a side ends too soon, *differ has been set to false but says nothing; the caller must
  // look at the returned value first.
  return compared != kBlocksShort;
}

// The changes from old_image to new_image, in name order; *unchanged counts
// the entries that stay.  Returns false after printing to standard error
// that a file cannot be read.
bool FindChanges(ImageReadBack* old_image, ImageReadBack* new_image, std::vector<Change>* changes,
                 size_t* unchanged) {
  const std::vector<ImageEntry>& olds = old_image->entries;
  const std::vector<ImageEntry>& news = new_image->entries;
  const std::vector<uint32_t> old_order = NameOrder(olds);
  const std::vector<uint32_t> new_order = NameOrder(news);
  size_t i = 0, j = 0;
  // A merge of two sorted lists, in which the side with the smaller name moves on and equal names
  // move both. Old a, b against new b, c gives a removed, b paired, c added. With x twice in the
  // old image and once in the new, the first x is paired and the second is removed.
  while (i < old_order.size() || j < new_order.size()) {
    // A list that has run out counts as the greater one, so the rest of the other is taken, and
    // strcmp is reached only while both indices are in range.
    const int order = i == old_order.size() ? 1
                      : j == new_order.size()
                          ? -1
                          : strcmp(olds[old_order[i]].name, news[new_order[j]].name);
    if (order < 0) {
      changes->push_back({kRemoved, old_order[i++], -1, false, false});
    } else if (order > 0) {
      changes->push_back({kAdded, -1, new_order[j++], false, false});
    } else {
      const ImageEntry& a = olds[old_order[i]];
      const ImageEntry& b = news[new_order[j]];
      // a and b were bound before i and j step on inside this initializer, so the size and flag
      // comparisons behind the steps still look at this pair.
      Change change = {
          kChanged, old_order[i++], new_order[j++], a.size != b.size,
          a.is_compressed != b.is_compressed || a.be_decompressed != b.be_decompressed};
      changes->push_back(change);
    }
  }
  // Files of one size are compared in the old image's order, so that images
  // of one order are each read straight through.
  std::vector<size_t> to_compare;
  // Pairs of different sizes are known to differ already, so their bytes are never read.
  for (size_t k = 0; k < changes->size(); ++k) {
    if ((*changes)[k].kind == kChanged && !(*changes)[k].bytes_differ)
      to_compare.push_back(k);
  }
  const auto in_old_order = [&](size_t a, size_t b) {
    return (*changes)[a].old_index < (*changes)[b].old_index;
  };
  // No two pairs share an old index, so a plain sort gives one definite order. Only the positions
  // in to_compare move; changes itself stays in name order.
  if (!std::is_sorted(to_compare.begin(), to_compare.end(), in_old_order))
    std::sort(to_compare.begin(), to_compare.end(), in_old_order);
  for (size_t k : to_compare) {
    Change& change = (*changes)[k];
    if (!CompareFiles(old_image, olds[change.old_index], new_image, news[change.new_index],
                      &change.bytes_differ)) {
      // CompareFiles does not tell which side failed, so the message names both images.
      fprintf(stderr, "pageimg: %s or %s cannot be read: %s\n",
              PrintableText(old_image->problems.image).c_str(),
              PrintableText(new_image->problems.image).c_str(),
              errno != 0 ? strerror(errno) : "it changed while it was read");
      return false;
    }
  }
  // What stays drops out.
  size_t kept = 0;
  *unchanged = 0;
  // Moves the changes to keep to the front of the same vector. kept never gets ahead of the
  // element being read, so nothing unread is overwritten, and the name order stays.
  for (const Change& change : *changes) {
    if (change.kind == kChanged && !change.bytes_differ && !change.flags_differ) {
      ++*unchanged;
    } else {
      (*changes)[kept++] = change;
    }
  }
  changes->resize(kept);
  return true;
}

// Turns the index -1 into NULL, which the functions below take as "not in this image". The pointer
// leads into the image's own entries and holds only as long as that vector is left alone.
const ImageEntry* OldEntry(const ImageReadBack& old_image, const Change& change) {
  return change.old_index < 0 ? NULL : &old_image.entries[change.old_index];
}

const ImageEntry* NewEntry(const ImageReadBack& new_image, const Change& change) {
  return change.new_index < 0 ? NULL : &new_image.entries[change.new_index];
}

// Each size is widened to a signed 64-bit number before subtracting, so that a shrinking file
// gives a negative result: 100 to 40 bytes is -60, 100 removed is -100, 40 added is 40.
int64_t SizeDelta(const ImageEntry* old_entry, const ImageEntry* new_entry) {
  return (new_entry == NULL ? 0 : static_cast<int64_t>(new_entry->size)) -
         (old_entry == NULL ? 0 : static_cast<int64_t>(old_entry->size));
}

std::string FlagsText(const ImageEntry& entry) {
  return std::to_string(entry.is_compressed) + " " + std::to_string(entry.be_decompressed);
}

// What changed in an entry, in words.
std::string ChangeDetail(const Change& change, const ImageEntry* old_entry,
                         const ImageEntry* new_entry) {
  // An entry on one side only has nothing to be compared with, so it is described whole.
  if (old_entry == NULL || new_entry == NULL) {
    const ImageEntry& entry = old_entry == NULL ? *new_entry : *old_entry;
    return std::to_string(entry.size) + " bytes, flags " + FlagsText(entry);
  }
  // Sizes 10 and 12 with flags 0 0 and 1 0 give "10 -> 12 bytes, flags 0 0 -> 1 0". A pair that
  // FindChanges kept differs in bytes or flags, so the text does not come out empty.
  std::string detail;
  if (old_entry->size != new_entry->size) {
    detail = std::to_string(old_entry->size) + " -> " + std::to_string(new_entry->size) + " bytes";
  } else if (change.bytes_differ) {
    detail = "other bytes";
  }
  if (change.flags_differ)
    detail += std::string(detail.empty() ? "" : ", ") + "flags " + FlagsText(*old_entry) + " -> " +
              FlagsText(*new_entry);
  return detail;
}

// A default-made JSON value is null, which is what the side without the entry shows.
nlohmann::ordered_json SideJson(const ImageEntry* entry, int64_t index) {
  if (entry == NULL)
    return nlohmann::ordered_json();
  nlohmann::ordered_json object;
  object["index"] = index;
  object["size"] = entry->size;
  object["is_compressed"] = entry->is_compressed;
  object["be_decompressed"] = entry->be_decompressed;
  return object;
}

// Starts the document every run prints with --json: the two images and the
// problems of each that is not sound.
void StartDiffJson(const DiffOptions& options, const ImageReadBack& old_image,
                   const ImageReadBack& new_image, JsonDocument* document) {
  // Leaves the document open for the caller to add members and end it. When PrintChanges calls
  // this, RunDiff has found both images free of errors, so "problems" is an empty array.
  StartJsonDocument(document);
  PrintJsonMember(document, "old", options.old_image.image);
  PrintJsonMember(document, "new", options.new_image.image);
  StartJsonArray(document, "problems");
  for (const ImageReadBack* image : {&old_image, &new_image}) {
    if (image->reporter.errors > 0)
      PrintCollectedProblems(image->problems, document);
  }
  EndJsonArray(document);
}

// Prints each image that is not sound as verify reports it.
void PrintUnsound(const DiffOptions& options, const ImageReadBack& old_image,
                  const ImageReadBack& new_image) {
  if (options.json) {
    JsonDocument document;
    StartDiffJson(options, old_image, new_image, &document);
    // The document ends right behind "problems", so a reader can tell by the absent "changes" that
    // nothing was compared.
    EndJsonDocument(&document);
    return;
  }
  for (const ImageReadBack* image : {&old_image, &new_image}) {
    if (image->reporter.errors > 0)
      PrintVerifyReport(*image);
  }
}

void PrintChanges(const DiffOptions& options, const ImageReadBack& old_image,
                  const ImageReadBack& new_image, const std::vector<Change>& changes,
                  size_t unchanged) {
  // These are lengths of whole images, while total below adds up the sizes of files, so total need
  // not be the difference of the two.
  const uint64_t old_bytes = old_image.walk.length;
  const uint64_t new_bytes = new_image.walk.length;
  size_t counts[3] = {0, 0, 0};
  int64_t total = 0;
  JsonDocument document;
  if (options.json) {
    StartDiffJson(options, old_image, new_image, &document);
    StartJsonArray(&document, "changes");
  }
  for (const Change& change : changes) {
    const ImageEntry* old_entry = OldEntry(old_image, change);
    const ImageEntry* new_entry = NewEntry(new_image, change);
    // Each change has at least one index that is not -1, so one of the two pointers is set. In a
    // pair both names are equal, and either would do.
    const ImageEntry& named = new_entry != NULL ? *new_entry : *old_entry;
    const int64_t delta = SizeDelta(old_entry, new_entry);
    ++counts[change.kind];
    total += delta;
    if (options.json) {
      nlohmann::ordered_json object;
      object["change"] = kChangeNames[change.kind];
      object["name"] = std::string(named.name, named.name_length);
      object["delta"] = delta;
      object["old"] = SideJson(old_entry, change.old_index);
      object["new"] = SideJson(new_entry, change.new_index);
      // FindChanges leaves bytes_differ false for entries added or removed; here they are reported
      // as differing.
      object["bytes_differ"] = change.kind != kChanged || change.bytes_differ;
      object["flags_differ"] = change.flags_differ;
      PrintJsonItem(&document, object);
    } else {
      // The plus sign in the format prints a sign for growth too, and the fixed widths keep the
      // columns in line for changes up to the width given.
      printf("%-7s  %+11lld  %-19s  %s\n", kChangeNames[change.kind], static_cast<long long>(delta),
             PrintableText(std::string(named.name, named.name_length)).c_str(),
             ChangeDetail(change, old_entry, new_entry).c_str());
    }
  }
  if (options.json) {
    EndJsonArray(&document);
    PrintJsonMember(&document, "added", counts[kAdded]);
    PrintJsonMember(&document, "removed", counts[kRemoved]);
    PrintJsonMember(&document, "changed", counts[kChanged]);
    PrintJsonMember(&document, "unchanged", unchanged);
    PrintJsonMember(&document, "delta", total);
    PrintJsonMember(&document, "old_bytes", old_bytes);
    PrintJsonMember(&document, "new_bytes", new_bytes);
    EndJsonDocument(&document);
    return;
  }
  printf(
      "%s -> %s: %zu added, %zu removed, %zu changed, %zu unchanged; %+lld bytes of files, "
      "the image %llu -> %llu bytes\n",
      PrintableText(options.old_image.image).c_str(),
      PrintableText(options.new_image.image).c_str(), counts[kAdded], counts[kRemoved],
      counts[kChanged], unchanged, static_cast<long long>(total),
      static_cast<unsigned long long>(old_bytes), static_cast<unsigned long long>(new_bytes));
}

int RunDiff(const DiffOptions& options) {
  // Warnings are verify's: they are looked for only where an image is not
  // sound, to report it whole.
  ImageReadBack old_image, new_image;
  if (!ReadImageBack(options.old_image, options.json, false, &old_image))
    return kExitTrouble;
  if (!ReadImageBack(options.new_image, options.json, false, &new_image)) {
    // The old image's walk is open by now, and this return does not reach the calls at the end of
    // the function.
    AbandonImageWalk(&old_image.walk);
    return kExitTrouble;
  }
  // Stays trouble for an image that is not sound and for a failed comparison; only a finished
  // comparison replaces it.
  int status = kExitTrouble;
  std::vector<Change> changes;
  size_t unchanged = 0;
  if (old_image.reporter.errors > 0 || new_image.reporter.errors > 0) {
    // Both images are read a second time, now with warnings looked for, into objects of their own:
    // the first two still have their walks to be given up below. The report is printed only if
    // both can be read again.
    ImageReadBack old_checked, new_checked;
    if (ReadImageBack(options.old_image, options.json, true, &old_checked)) {
      if (ReadImageBack(options.new_image, options.json, true, &new_checked)) {
        PrintUnsound(options, old_checked, new_checked);
        AbandonImageWalk(&new_checked.walk);
      }
      AbandonImageWalk(&old_checked.walk);
    }
  } else if (FindChanges(&old_image, &new_image, &changes, &unchanged)) {
    PrintChanges(options, old_image, new_image, changes, unchanged);
    // changes holds only what differs by now, so an empty vector means the same entries with the
    // same bytes and flags.
    status = changes.empty() ? kExitSame : kExitDifferent;
  }
  // Reached whether the images were compared or found unsound, so that both first walks are given
  // up on either way.
  AbandonImageWalk(&old_image.walk);
  AbandonImageWalk(&new_image.walk);
  // A report that did not arrive says neither "the same" nor "different".
  return ConsoleFailure() != 0 ? kExitTrouble : status;
}

}  // namespace

void SetUpDiffCommand(CLI::App* subcommand, CommandOptions* given) {
  // The options below are bound to members of this object inside given, so given must neither be
  // filled anew nor destroyed before the command line is parsed.
  DiffOptions& options = given->emplace<DiffOptions>();
  subcommand
      ->add_option("OLD", options.old_image.image,
                   "The old image; with --old-body, "
                   "pagepak's head file")
      ->required();
  // CLI11 fills positional arguments in the order in which they were added, so NEW has to be added
  // behind OLD.
  subcommand
      ->add_option("NEW", options.new_image.image,
                   "The new image; with --new-body, "
                   "pagepak's head file")
      ->required();
  subcommand->add_option("--old-body", options.old_image.body,
                         "pagepak's body file, read behind OLD as one image");
  subcommand->add_option("--new-body", options.new_image.body,
                         "pagepak's body file, read behind NEW as one image");
  subcommand->add_flag(
      "--json", options.json,
      std::string("Print one JSON document: {\"old\", \"new\", \"problems\": [problem...], "
                  "\"changes\": [{\"change\": \"added\", \"removed\" or \"changed\", \"name\", "
                  "\"delta\", \"old\" and \"new\": {\"index\", \"size\", \"is_compressed\", "
                  "\"be_decompressed\"} or null, \"bytes_differ\", \"flags_differ\"}...], "
                  "\"added\", \"removed\", \"changed\", \"unchanged\", \"delta\", \"old_bytes\", "
                  "\"new_bytes\"}, the changes absent where an image is not sound; ") +
          kProblemJsonHelp);
  subcommand->footer(
      "Entries are matched by name, in the byte order of the names; of entries of one\n"
      "name in an image, the first matches the first, the second the second.  An entry\n"
      "changed holds other bytes or other flags.  Each line is \"added\", \"removed\" or\n"
      "\"changed\", the change of its size in bytes, its name and what changed; the last\n"
      "line counts them and gives the total.  An image that is not sound is reported as\n"
      "verify reports it, and nothing compared.  Exit status: 0 the same, 1 different,\n"
      "2 usage error, an image that cannot be opened, read or is not sound.");
}

int RunDiffCommand(const CommandOptions& options) {
  // The type must be the one SetUpDiffCommand emplaced, else std::any_cast throws
  // std::bad_any_cast. Casting to a reference avoids a copy of the options.
  return RunDiff(std::any_cast<const DiffOptions&>(options));
}
