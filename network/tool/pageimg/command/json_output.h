// pageimg's JSON documents: built with nlohmann::ordered_json, so that keys
// keep the order they were added in, and printed to standard output as they
// are made, so that a document of a million entries is never held whole.
// Every document is laid out alike: one member of the top object a line, each
// item of an array member on a line of its own below it, every value on one
// line with ": " and ", " between its parts.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_JSON_OUTPUT_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_JSON_OUTPUT_H_

#include <nlohmann/json.hpp>
#include <string>

// True when bytes are UTF-8, the only text a JSON string carries as it is.
bool IsUtf8(const std::string& bytes);

// The JSON string of bytes: as they are when they are UTF-8, otherwise with
// every byte from 0x80 up written as \u00XX.  A UTF-8 text is never written
// with those escapes, so that they mark the bytes of a text that is no UTF-8.
std::string JsonString(const std::string& bytes);

// value on one line: strings as JsonString writes them, fractions with four
// decimals.
std::string JsonText(const nlohmann::ordered_json& value);

// A document being printed.
struct JsonDocument {
  bool has_members;
  bool array_has_items;  // of the array member last opened
};

// Prints the document's opening.
void StartJsonDocument(JsonDocument* document);

// Prints the member key: value.
void PrintJsonMember(JsonDocument* document, const char* key, const nlohmann::ordered_json& value);

// Opens the member key, an array whose items follow one by one.
void StartJsonArray(JsonDocument* document, const char* key);

// Prints one item of the open array.
void PrintJsonItem(JsonDocument* document, const nlohmann::ordered_json& item);

// Closes the open array.
void EndJsonArray(JsonDocument* document);

// Prints the document's end, with its line end.
void EndJsonDocument(JsonDocument* document);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_JSON_OUTPUT_H_
