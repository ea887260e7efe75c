// Contents for the files the tests write and the texts they expect.
#ifndef TESTS_SUPPORT_SAMPLE_BYTES_H_
#define TESTS_SUPPORT_SAMPLE_BYTES_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

// size bytes that differ from one position to the next and hold every value,
// so that a misplaced byte, item or chunk shows.  Two seeds below 256 give
// other bytes at every position, so that two pages differ throughout.
std::string Pattern(size_t size, unsigned seed = 0);

// size bytes of a fixed pseudo-random sequence for seed: what no compressor
// can shrink, the same in every run.
std::string Incompressible(size_t size, unsigned seed = 0);

// The CRC-32 of bytes, as gzip's trailer and the firmware's report hold it.
uint32_t Crc32(const std::string& bytes);

// bytes as pageimg's records of what outputs were made from name them: their
// length and their 64-bit FNV-1a hash in hexadecimal, "LENGTH:HASH".
std::string RecordDigest(const std::string& bytes);

// A gzip stream of page made here, its bytes stored in DEFLATE blocks without
// compression: what a copy X.gz must be, for a test that needs no compressor.
std::string StoredGzip(const std::string& page);

// count and one (for a count of 1) or more (for any other), as the
// programs' summaries count: "1 error", "2 errors".
std::string Counted(unsigned long long count, const char* one, const char* more);

// text with every LF written as CR LF, as the Windows text files are.
std::string WithCrLf(const std::string& text);

#endif  // TESTS_SUPPORT_SAMPLE_BYTES_H_
