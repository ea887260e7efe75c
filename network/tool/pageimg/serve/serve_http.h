// What pageimg serve reads from a request and how it names what it sends:
// the page a request target asks for, whether the client takes gzip, and
// entity tags.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_SERVE_HTTP_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_SERVE_HTTP_H_

#include <stdint.h>

#include <string>

// text with the ASCII capitals in lower case, as header names and tokens
// compare.
std::string LoweredAscii(const std::string& text);

// The path a raw request target names, its query cut off and every %XX
// decoded.  Returns false, leaving *path unset, for a target that is not a
// path from "/", one with a NUL (raw or %00), a bad % escape, or a ".."
// segment (raw or decoded).
bool DecodeTargetPath(const std::string& target, std::string* path);

// Whether a client that sent accept_encoding (present: whether the header was
// there at all) is sent gzip rather than the decompressed bytes: gzip (or
// x-gzip), or "*" without gzip, with a q above 0 and not below an identity
// the client lists itself.  No header takes no coding.
bool ClientTakesGzip(bool present, const std::string& accept_encoding);

// A strong entity tag, quoted, for bytes hashed as hash and sent as variant
// ("" for the bytes as stored).
std::string EntityTag(uint64_t hash, const char* variant);

// Whether an If-None-Match value lists tag or is "*", weak tags compared
// weakly as that header wants.
bool NoneMatchLists(const std::string& if_none_match, const std::string& tag);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_SERVE_HTTP_H_
