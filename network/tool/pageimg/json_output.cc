/*
 * Builds JSON text by hand and prints it to stdout piece by piece. StartJsonDocument comes first
 * and EndJsonDocument last; items go between StartJsonArray and EndJsonArray. The two flags in
 * JsonDocument decide where commas go, and with a single array flag these calls cannot nest
 * arrays. Nested values go through JsonText, which writes them on one line.
 */
#include "pageimg/json_output.h"

#include <stdio.h>

std::string JsonString(const std::string& bytes) {
  try {
    // dump() throws on a byte sequence that is not UTF-8; valid text keeps its non-ASCII
    // characters unescaped.
    return nlohmann::json(bytes).dump();
  } catch (const nlohmann::json::type_error&) {
    // Not UTF-8: each byte becomes the code point of its value, which the
    // ASCII-only form writes as \u00XX.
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
}

std::string JsonText(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      std::string text = "{";
      for (const auto& member : value.items()) {
        // The text starts as the brace alone, so a length above 1 means a member precedes this
        // one.
        text += (text.size() > 1 ? ", " : "") + JsonString(member.key()) + ": " +
                JsonText(member.value());
      }
      return text + "}";
    }
    case nlohmann::ordered_json::value_t::array: {
      std::string text = "[";
      for (const nlohmann::ordered_json& item : value)
        text += (text.size() > 1 ? ", " : "") + JsonText(item);
      return text + "]";
    }
    case nlohmann::ordered_json::value_t::string:
      return JsonString(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::number_float: {
      char text[64];
      // Four decimals always, so 0.5 prints as 0.5000.
      snprintf(text, sizeof text, "%.4f", value.get<double>());
      return text;
    }
    default:
      return value.dump();
  }
}

namespace {

// Starts the next member of the top object.
void StartMember(JsonDocument* document, const char* key) {
  printf("%s%s: ", document->has_members ? ",\n  " : "\n  ", JsonString(key).c_str());
  document->has_members = true;
}

}  // namespace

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
  // Cleared for each array, or a second one would open with a comma.
  document->array_has_items = false;
}

void PrintJsonItem(JsonDocument* document, const nlohmann::ordered_json& item) {
  printf("%s%s", document->array_has_items ? ",\n    " : "\n    ", JsonText(item).c_str());
  document->array_has_items = true;
}

void EndJsonArray(JsonDocument* document) {
  // An empty array closes on its own line as [].
  fputs(document->array_has_items ? "\n  ]" : "]", stdout);
}

void EndJsonDocument(JsonDocument* document) {
  fputs(document->has_members ? "\n}\n" : "}\n", stdout);
}
