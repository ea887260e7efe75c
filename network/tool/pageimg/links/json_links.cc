#include "pageimg/links/json_links.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "pageimg/links/link_names.h"

namespace {

// Reads text for the parser a byte at a time and keeps how far it has read:
// the parser tells a string as soon as it has read the string's closing
// quote, and no byte beyond.
struct TrackedBytes {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  const char** furthest;

  reference operator*() const {
    return *at;
  }
  TrackedBytes& operator++() {
    ++at;
    if (at > *furthest)
      *furthest = at;
    return *this;
  }
  TrackedBytes operator++(int) {
    TrackedBytes before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedBytes& other) const {
    return at == other.at;
  }
  bool operator!=(const TrackedBytes& other) const {
    return at != other.at;
  }
};

// An object's or array's place in the document, and in an object, the key
// of the value being read.
struct JsonFrame {
  bool object;
  std::string key;
};

class ReferenceFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  ReferenceFinder(const std::string& text, JsonDocument document, const char** furthest,
                  std::vector<PageReference>* references)
      : text_(text), document_(document), furthest_(furthest), references_(references) {}

  bool null() override {
    return true;
  }
  bool boolean(bool) override {
    return true;
  }
  bool number_integer(number_integer_t) override {
    return true;
  }
  bool number_unsigned(number_unsigned_t) override {
    return true;
  }
  bool number_float(number_float_t, const string_t&) override {
    return true;
  }
  bool binary(binary_t&) override {
    return true;
  }
  bool start_object(std::size_t) override {
    frames_.push_back(JsonFrame{true, std::string()});
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    frames_.push_back(JsonFrame{false, std::string()});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool key(string_t& value) override {
    frames_.back().key = value;
    if (KeyIsUrl(value))
      AddString(value);
    return true;
  }
  bool string(string_t& value) override {
    if (ValueIsUrl(value))
      AddString(value);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    error_position_ = position;
    return false;
  }

  const std::string& error() const {
    return error_;
  }
  size_t error_position() const {
    return error_position_;
  }

 private:
  bool InImportMapSection(const char* section) const {
    return document_ == kImportMapJson && frames_.size() >= 2 && frames_[0].object &&
           frames_[0].key == section;
  }

  // A scope's URL, or a specifier that is a URL, where a specifier map
  // takes keys: "imports", and each scope of "scopes".
  bool KeyIsUrl(const std::string& key) const {
    if (InImportMapSection("scopes") && frames_.size() == 2)
      return true;
    const bool in_specifier_map = (InImportMapSection("imports") && frames_.size() == 2) ||
                                  (InImportMapSection("scopes") && frames_.size() == 3);
    return in_specifier_map && IsUrlSpecifier(key);
  }

  bool ValueIsUrl(const std::string& value) const {
    if (document_ == kImportMapJson) {
      const bool address = (InImportMapSection("imports") && frames_.size() == 2) ||
                           (InImportMapSection("scopes") && frames_.size() == 3);
      return address && IsUrlSpecifier(value);
    }
    if (frames_.size() == 1 && frames_[0].object)
      return frames_[0].key == "start_url" || frames_[0].key == "scope";
    return frames_.size() == 3 && frames_[0].object && frames_[0].key == "icons" &&
           !frames_[1].object && frames_[2].object && frames_[2].key == "src";
  }

  // The string just read ends at the quote before the furthest byte read;
  // its opening quote is the nearest before it that no odd run of
  // backslashes escapes, as no quote inside a JSON string goes unescaped.
  void AddString(const std::string& value) {
    const size_t end = static_cast<size_t>(*furthest_ - text_.data()) - 1;
    size_t open = end;
    for (;;) {
      open = text_.rfind('"', open - 1);
      size_t backslashes = 0;
      while (backslashes < open && text_[open - 1 - backslashes] == '\\')
        ++backslashes;
      if (backslashes % 2 == 0)
        break;
    }
    AddReference(PageReference{value, open + 1, end, true, kJsonSyntax, false}, references_);
  }

  const std::string& text_;
  JsonDocument document_;
  const char** furthest_;
  std::vector<PageReference>* references_;
  std::vector<JsonFrame> frames_;
  std::string error_;
  size_t error_position_ = 0;
};

}  // namespace

bool FindJsonReferences(const std::string& text, JsonDocument document,
                        std::vector<PageReference>* references, std::string* problem,
                        size_t* problem_offset) {
  const char* furthest = text.data();
  ReferenceFinder finder(text, document, &furthest, references);
  const TrackedBytes first = {text.data(), &furthest};
  const TrackedBytes last = {text.data() + text.size(), &furthest};
  if (nlohmann::json::sax_parse(first, last, &finder))
    return true;
  // The parser's message opens with its exception's name, of no use here.
  const std::string& error = finder.error();
  const size_t name_end = error.find("] ");
  *problem = name_end == std::string::npos ? error : error.substr(name_end + 2);
  *problem_offset =
      std::min(text.size(), finder.error_position() > 0 ? finder.error_position() - 1 : 0);
  return false;
}
