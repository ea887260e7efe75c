#include "pageimg/site/made_from.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>

#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/json_output.h"
#include "pageimg/page_bytes/byte_hash.h"

const char kMadeFromRecordName[] = ".pageimg-made-from.json";

namespace {

// The longest record read: about 150 bytes an output, for far more outputs
// than a site has.
const uint64_t kLongestRecord = 64ull << 20;

// Reads the "made_from" member of a record's top object straight into
// entries, as nlohmann's SAX parser hands it over, so that a hostile record
// costs no more memory than the entries it holds (and the parser a bit a
// level of nesting).  Whatever else the record holds is passed over.
struct RecordReader {
  MadeFromEntries* entries;
  int depth = 0;            // of the object or array now open; 1 in the top object
  bool in_entries = false;  // in the "made_from" object, at depth 2
  bool in_entry = false;    // in an entry's object, at depth 3
  std::string member;       // the key last read in the top object
  std::string name;         // the key last read in the entries' object
  std::string field;        // the key last read in an entry
  MadeFrom entry;
  unsigned fields = 0;  // a bit for each of the entry's four fields read as a string
  bool entry_sound = true;

  // A value that is no string, or nested in an entry, spoils the entry.
  bool Value() {
    if (in_entry)
      entry_sound = false;
    return true;
  }
  bool null() {
    return Value();
  }
  bool boolean(bool) {
    return Value();
  }
  bool number_integer(int64_t) {
    return Value();
  }
  bool number_unsigned(uint64_t) {
    return Value();
  }
  bool number_float(double, const std::string&) {
    return Value();
  }
  bool binary(nlohmann::json::binary_t&) {
    return Value();
  }
  bool string(std::string& value) {
    if (!in_entry || depth != 3)
      return Value();
    static std::string MadeFrom::*const kFields[] = {&MadeFrom::from, &MadeFrom::how,
                                                     &MadeFrom::made, &MadeFrom::by};
    static const char* const kFieldNames[] = {"from", "how", "made", "by"};
    bool known = false;
    for (unsigned i = 0; i < 4; ++i) {
      if (field == kFieldNames[i] && (fields & 1u << i) == 0) {
        entry.*kFields[i] = std::move(value);
        fields |= 1u << i;
        known = true;
      }
    }
    if (!known)
      entry_sound = false;
    return true;
  }
  bool start_object(size_t) {
    Value();
    ++depth;
    if (depth == 2 && member == "made_from") {
      in_entries = true;
    } else if (depth == 3 && in_entries) {
      in_entry = true;
      entry = MadeFrom();
      fields = 0;
      entry_sound = true;
    }
    return true;
  }
  bool start_array(size_t) {
    Value();
    ++depth;
    return true;
  }
  bool key(std::string& value) {
    if (depth == 1) {
      member = value;
    } else if (depth == 2 && in_entries) {
      name = value;
    } else if (depth == 3 && in_entry) {
      field = value;
    }
    return true;
  }
  bool end_object() {
    if (depth == 3 && in_entry) {
      if (entry_sound && fields == 0xF)
        (*entries)[name] = entry;
      in_entry = false;
    } else if (depth == 2) {
      in_entries = false;
    }
    --depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }
};

// text as it comes back from the record's JSON.
std::string AsRecorded(const std::string& text) {
  const nlohmann::json recorded = nlohmann::json::parse(JsonString(text), nullptr, false);
  return recorded.is_string() ? recorded.get<std::string>() : text;
}

// The whole of the file at path, never through a link at its name, into
// *bytes.  Returns false when it cannot be read or is longer than a record.
bool ReadRecordFile(const std::string& path, std::string* bytes) {
  uint64_t length = 0;
  FILE* stream = OpenForReadingNoLink(path.c_str(), &length);
  if (stream == NULL)
    return false;
  bool read = length <= kLongestRecord;
  if (read) {
    bytes->assign(static_cast<size_t>(length), '\0');
    read = fread(&(*bytes)[0], 1, bytes->size(), stream) == bytes->size() && fgetc(stream) == EOF;
  }
  fclose(stream);
  return read;
}

std::string RecordText(const MadeFromEntries& entries) {
  const nlohmann::ordered_json record = {{"made_from", MadeFromJson(entries)}};
  return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string BytesDigest(const void* data, size_t size) {
  char digest[48];
  snprintf(digest, sizeof digest, "%zu:%016llx", size,
           static_cast<unsigned long long>(HashBytes(kHashStart, data, size)));
  return digest;
}

const MadeFrom* RecordedEntry(const MadeFromEntries& entries, const std::string& name) {
  const auto found = entries.find(AsRecorded(name));
  return found == entries.end() ? NULL : &found->second;
}

void RecordEntry(MadeFromEntries* entries, const std::string& name, const MadeFrom& entry) {
  (*entries)[AsRecorded(name)] = {AsRecorded(entry.from), AsRecorded(entry.how),
                                  AsRecorded(entry.made), AsRecorded(entry.by)};
}

bool MadeAs(const MadeFrom& recorded, const std::string& from, const std::string& how) {
  return recorded.from == AsRecorded(from) && recorded.how == AsRecorded(how);
}

nlohmann::ordered_json MadeFromJson(const MadeFromEntries& entries) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& item : entries) {
    const MadeFrom& entry = item.second;
    json[item.first] = {
        {"from", entry.from}, {"how", entry.how}, {"made", entry.made}, {"by", entry.by}};
  }
  return json;
}

MadeFromEntries ReadMadeFromRecord(const std::string& path) {
  MadeFromEntries entries;
  std::string bytes;
  if (!ReadRecordFile(path, &bytes))
    return entries;
  RecordReader reader;
  reader.entries = &entries;
  if (!nlohmann::json::sax_parse(bytes, &reader))
    entries.clear();
  return entries;
}

std::string WriteMadeFromRecord(const std::string& path, const MadeFromEntries& entries) {
  const std::string text = RecordText(entries);
  std::string old_text;
  if (ReadRecordFile(path, &old_text) && old_text == text)
    return "";
  if (!WriteWholeReplacementOfName(path.c_str(), text.data(), text.size()))
    return std::string("cannot be written: ") + strerror(errno);
  return "";
}
