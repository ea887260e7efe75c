// A reference list judged by tool's own run plan before it is written, in the
// directory tool will run it in, so that a list pageimg writes is one tool
// accepts: ref and stage ask it the same way.
#ifndef NETWORK_TOOL_PAGEIMG_SITE_LIST_VERDICTS_H_
#define NETWORK_TOOL_PAGEIMG_SITE_LIST_VERDICTS_H_

#include <stddef.h>

#include <string>
#include <vector>

struct RecordRefused {
  size_t record;     // from 0, in list order
  std::string text;  // the refusal, in tool's words
};

struct ListVerdicts {
  // Why the plan could not judge the list at all ("" when it did): the list
  // cannot be held, the directory cannot be entered, memory ran out.
  std::string unjudged;
  // One of the tool's own files is an input ("hp_merge is the same file as
  // the input ..."), or "".
  std::string own_file_is_input;
  std::vector<RecordRefused> refused;
};

// Judges the list text as tool, run in dir over the list named list_path
// there, would: the text is held in a stream no name reaches, so that the
// plan judges the very bytes and nothing planted at a name decides them.
// Comes back to the working directory it left.
ListVerdicts JudgeList(const std::string& text, const std::string& dir,
                       const std::string& list_path);

#endif  // NETWORK_TOOL_PAGEIMG_SITE_LIST_VERDICTS_H_
