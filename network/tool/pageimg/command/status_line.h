// How far a long step has come, on one line of standard error rewritten in
// place ("stage: 37/185 pages, 12.3 s"), so that a run of minutes is not
// silent; shown only when standard error is a terminal, never in a pipe, a
// file or a build's log, where the step's own lines are all there is.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_STATUS_LINE_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_STATUS_LINE_H_

#include <stddef.h>

#include <chrono>

struct StatusLine {
  const char* step;    // the command's name, which begins the line
  bool shown;          // false: standard error is no terminal, nothing is ever drawn
  bool beside_output;  // standard output is a terminal too, where the line is in the way
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point drawn;  // when the line was last drawn
  size_t width;  // of the text on the terminal now, 0 when the line is clear
};

// Starts the line of step and draws it at once, with no page done of total.
void StartStatusLine(const char* step, unsigned long total, StatusLine* line);

// Draws "STEP: DONE/TOTAL pages, S.S s" over the line, unless it was drawn
// less than a tenth of a second ago.
void ShowStatus(StatusLine* line, unsigned long done, unsigned long total);

// Takes the line off the terminal before text goes to standard output there,
// so that the text begins at the start of a line; the next ShowStatus draws
// it again below.  Nothing to do when standard output goes elsewhere.
void MakeRoomForOutput(StatusLine* line);

// Takes the line off the terminal for good, at the step's end.
void EndStatusLine(StatusLine* line);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_STATUS_LINE_H_
