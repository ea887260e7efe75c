// A real browser for the suites: headless Chromium, which loads a page and
// writes what its window shows into a PNG file, and the pixels of such a
// picture, read back with libpng.  POSIX only, free of GoogleTest.
#ifndef TESTS_SUPPORT_BROWSER_H_
#define TESTS_SUPPORT_BROWSER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "child_process.h"

// Chromium: the environment's PAGE_TOOLS_CHROMIUM, or chromium on PATH; ""
// when there is neither.
std::string ChromiumPath();

// Has chromium load url in a window of width by height pixels and write what
// it shows into shot, once the page's scripts have had five seconds of its
// virtual time, its profile in profile_dir, run in dir.  Returns its end.
RunResult ChromiumScreenshot(const std::string& chromium, const std::string& url,
                             const std::string& shot, const std::string& profile_dir,
                             const std::string& dir, int width, int height);

// A picture's pixels, row by row from the top, three bytes (red, green,
// blue) each.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Reads the PNG file at path into *picture.  Returns false when it is no PNG
// libpng reads.
bool ReadPng(const std::string& path, Picture* picture);

// The pixel at x, y as 0xRRGGBB.
uint32_t PixelAt(const Picture& picture, int x, int y);

#endif  // TESTS_SUPPORT_BROWSER_H_
