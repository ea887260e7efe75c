// The firmware's side of tool's output, built as README.md says a firmware
// takes it: one source that defines the row type and includes hp_file.h,
// compiled with every C file there by the host's C compiler, pedantic with
// warnings as errors, with char signed and unsigned, and linked with bcc for
// the 16-bit target.
#ifndef TESTS_SUPPORT_FIRMWARE_DRIVER_H_
#define TESTS_SUPPORT_FIRMWARE_DRIVER_H_

#include <stddef.h>

#include <string>

// The largest page whose C file, with the driver, still fits the 64 KiB data
// segment of a small-model 16-bit program.
const size_t kLargestPageFor16Bits = 60000;

// Writes the driver as driver.c into dir, where tool wrote hp_file.h and its
// C files, and expects it to build on the host and, unless the largest page
// is too large for it, for the 16-bit target; each build that fails adds a
// failure with the compiler's words.
void ExpectFirmwareDriverBuilds(const std::string& dir, size_t largest_page);

#endif  // TESTS_SUPPORT_FIRMWARE_DRIVER_H_
