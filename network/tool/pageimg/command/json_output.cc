#include "pageimg/command/json_output.h"

#include <stdint.h>
#include <stdio.h>

namespace {

// True when every byte of bytes stands for itself in a JSON string: printable
// ASCII other than the quote and the backslash, as names and keys mostly are.
bool StandsForItself(const std::string& bytes) {
  for (unsigned char c : bytes) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
      return false;
  }
  return true;
}

// Starts the next member of the top object.
void StartMember(JsonDocument* document, const char* key) {
  printf("%s%s: ", document->has_members ? ",\n  " : "\n  ", JsonString(key).c_str());
  document->has_members = true;
}

}  // namespace

bool IsUtf8(const std::string& bytes) {
  try {
    (void)nlohmann::json(bytes).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

std::string JsonString(const std::string& bytes) {
  // The library's own writer, set up anew for each string, would take most of
  // the time of a long list.
  if (StandsForItself(bytes))
    return '"' + bytes + '"';
  if (IsUtf8(bytes))
    return nlohmann::json(bytes).dump();
  // Each byte becomes the code point of its value, which the ASCII-only form
  // writes as \u00XX.
  std::string as_code_points;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      as_code_points += static_cast<char>(c);
    } else {
      as_code_points += static_cast<char>(0xC0 | c >> 6);
      as_code_points += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return nlohmann::json(as_code_points).dump(-1, ' ', true);
}

namespace {

// Appends value on one line to text.
void AppendJsonText(const nlohmann::ordered_json& value, std::string* text) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      const char* separator = "";
      *text += '{';
      for (const auto& member : value.items()) {
        *text += separator;
        *text += JsonString(member.key());
        *text += ": ";
        AppendJsonText(member.value(), text);
        separator = ", ";
      }
      *text += '}';
      return;
    }
    case nlohmann::ordered_json::value_t::array: {
      const char* separator = "";
      *text += '[';
      for (const nlohmann::ordered_json& item : value) {
        *text += separator;
        AppendJsonText(item, text);
        separator = ", ";
      }
      *text += ']';
      return;
    }
    case nlohmann::ordered_json::value_t::string:
      *text += JsonString(value.get_ref<const std::string&>());
      return;
    case nlohmann::ordered_json::value_t::number_integer:
      *text += std::to_string(value.get<int64_t>());
      return;
    case nlohmann::ordered_json::value_t::number_unsigned:
      *text += std::to_string(value.get<uint64_t>());
      return;
    case nlohmann::ordered_json::value_t::number_float: {
      char fraction[64];
      snprintf(fraction, sizeof fraction, "%.4f", value.get<double>());
      *text += fraction;
      return;
    }
    default:
      *text += value.dump();
  }
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& value) {
  std::string text;
  AppendJsonText(value, &text);
  return text;
}

void StartJsonDocument(JsonDocument* document) {
  document->has_members = false;
  document->array_has_items = false;
  fputs("{", stdout);
}

void PrintJsonMember(JsonDocument* document, const char* key, const nlohmann::ordered_json& value) {
  StartMember(document, key);
  fputs(JsonText(value).c_str(), stdout);
}

void StartJsonArray(JsonDocument* document, const char* key) {
  StartMember(document, key);
  fputs("[", stdout);
  document->array_has_items = false;
}

void PrintJsonItem(JsonDocument* document, const nlohmann::ordered_json& item) {
  printf("%s%s", document->array_has_items ? ",\n    " : "\n    ", JsonText(item).c_str());
  document->array_has_items = true;
}

void EndJsonArray(JsonDocument* document) {
  fputs(document->array_has_items ? "\n  ]" : "]", stdout);
}

void EndJsonDocument(JsonDocument* document) {
  fputs(document->has_members ? "\n}\n" : "}\n", stdout);
}
