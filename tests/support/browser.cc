/*
 * Runs headless Chromium as a child process to turn a page into a PNG, then decodes that file into
 * packed RGB bytes for checks on single pixels. The program ChromiumPath finds goes into
 * ChromiumScreenshot, whose shot file ReadPng loads into the Picture that PixelAt indexes. Nothing
 * else is shared between the steps.
 */
#include "browser.h"

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include "server_process.h"

std::string ChromiumPath() {
  const char* given = getenv("PAGE_TOOLS_CHROMIUM");
  // A variable set to nothing counts as unset.
  if (given != NULL && given[0] != '\0')
    return given;
  return FindOnPath("chromium");
}

RunResult ChromiumScreenshot(const std::string& chromium, const std::string& url,
                             const std::string& shot, const std::string& profile_dir,
                             const std::string& dir, int width, int height) {
  std::vector<std::string> args = {
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + profile_dir,
      "--screenshot=" + shot,
      "--virtual-time-budget=5000",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
  // Chromium's sandbox refuses to run as root.
  if (geteuid() == 0)
    args.push_back("--no-sandbox");
  args.push_back(url);
  RunOptions options;
  // Real seconds, unlike the virtual time above; past them RunChild kills the browser's process
  // group and sets timed_out.
  options.time_limit_seconds = 90;
  return RunProgram(chromium, args, dir, options);
}

bool ReadPng(const std::string& path, Picture* picture) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  // Row stride 0 means rows without padding, which PixelAt's index relies on.
  if (!png_image_finish_read(&image, NULL, picture->rgb.data(), 0, NULL)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

uint32_t PixelAt(const Picture& picture, int x, int y) {
  // x and y must lie inside the picture. At width 100, x 2 and y 1 give (100 + 2) * 3 = 306, the
  // red byte.
  const size_t at =
      (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
  return static_cast<uint32_t>(picture.rgb[at]) << 16 |
         static_cast<uint32_t>(picture.rgb[at + 1]) << 8 | picture.rgb[at + 2];
}
