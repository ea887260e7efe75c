// What each output of a slow step (a page's gzip copy, a page minified) was
// made from: the input's bytes, by digest, and how it was made, kept in a
// record that lies with the outputs, so that a rerun knows an output current
// without making it again.  The record is only a cache: one that is missing,
// stale, corrupt or hostile makes the work again, and whoever keeps an output
// on its word checks the output's own bytes first.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_MADE_FROM_H_
#define NETWORK_TOOL_PAGEIMG_SITE_MADE_FROM_H_

#include <stddef.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

struct MadeFrom {
  std::string from;  // BytesDigest of the input
  std::string how;   // what made it, with its settings: the same for the same bytes
  std::string made;  // BytesDigest of the output
  std::string by;    // what the maker noted of its work ("zopfli"), or ""
};

// The entries of a record by the name of their output, each text as it comes
// back from the record's JSON, where a name that is no UTF-8 is written byte
// by byte: reach them through RecordedEntry and RecordEntry.
typedef std::map<std::string, MadeFrom> MadeFromEntries;

// "LENGTH:HASH" of size bytes, the hash byte_hash.h's in hexadecimal.
std::string BytesDigest(const void* data, size_t size);

// The entry of the output name, or NULL.
const MadeFrom* RecordedEntry(const MadeFromEntries& entries, const std::string& name);

// Sets the entry of the output name.
void RecordEntry(MadeFromEntries* entries, const std::string& name, const MadeFrom& entry);

// True when recorded was made from the bytes of digest from, as how makes it.
bool MadeAs(const MadeFrom& recorded, const std::string& from, const std::string& how);

// entries as the JSON object a record holds as its member "made_from".
nlohmann::ordered_json MadeFromJson(const MadeFromEntries& entries);

// The name of the record file that lies with the outputs it describes:
// hidden, and one of the tools' own files to every walk of a site.
extern const char kMadeFromRecordName[];  // ".pageimg-made-from.json"

// The entries of the member "made_from" of the record file at path (this
// module's own, or another command's record that holds one): none when it is
// missing, no regular file, a link, over 64 MiB, or no such JSON object.
MadeFromEntries ReadMadeFromRecord(const std::string& path);

// Writes the record file at path with entries, whole, a link at its name
// replaced, never written through (the name is the tools' own, as tool's
// outputs are), and only when its bytes change.  Returns "", or why it was
// not written ("cannot be written: why").
std::string WriteMadeFromRecord(const std::string& path, const MadeFromEntries& entries);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_MADE_FROM_H_
