/*
 * Keeps a single line of progress on a terminal by rewriting it in place. Draw records the width
 * and the time of what it wrote; Clear and the next Draw use the width to blank it out, and
 * ShowStatus uses the time to hold back draws that come too soon. StartStatusLine has to run
 * first, as the other calls test the fields it sets.
 */
#include "pageimg/command/status_line.h"

#include <stdio.h>

#include <string>

#include "io/console.h"

namespace {

const std::chrono::milliseconds kLeastInterval(100);

void Draw(StatusLine* line, unsigned long done, unsigned long total) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - line->started).count();
  char text[128];
  const int length =
      snprintf(text, sizeof text, "%s: %lu/%lu pages, %.1f s", line->step, done, total, seconds);
  const size_t width = length > 0 ? static_cast<size_t>(length) : 0;
  // Blanks over what a longer text before left.
  const std::string blanks(line->width > width ? line->width - width : 0, ' ');
  fprintf(stderr, "\r%s%s", text, blanks.c_str());
  fflush(stderr);
  // The next draw pads up to this width: after a text of 30 characters, one of 28 gets two blanks.
  line->width = width;
  line->drawn = now;
}

void Clear(StatusLine* line) {
  if (line->width == 0)
    return;
  fprintf(stderr, "\r%s\r", std::string(line->width, ' ').c_str());
  fflush(stderr);
  line->width = 0;
}

}  // namespace

void StartStatusLine(const char* step, unsigned long total, StatusLine* line) {
  line->step = step;
  line->shown = GoesToTerminal(stderr);
  line->beside_output = line->shown && GoesToTerminal(stdout);
  line->started = std::chrono::steady_clock::now();
  line->width = 0;
  if (line->shown)
    Draw(line, 0, total);
}

void ShowStatus(StatusLine* line, unsigned long done, unsigned long total) {
  // drawn has a value only once Draw has run, so shown is tested first.
  if (line->shown && std::chrono::steady_clock::now() - line->drawn >= kLeastInterval)
    Draw(line, done, total);
}

void MakeRoomForOutput(StatusLine* line) {
  if (line->beside_output) {
    // What standard output holds back would come out behind the line.
    fflush(stdout);
    Clear(line);
  }
}

void EndStatusLine(StatusLine* line) {
  if (line->shown)
    Clear(line);
}
