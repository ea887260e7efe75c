/*
 * Holds a list's text in a nameless stream, steps into the directory the list is meant for, has a
 * run plan judge it there and steps back. The working directory belongs to the whole process, so
 * no other thread may depend on relative paths while JudgeList runs.
 */
#include "pageimg/site/list_verdicts.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>

#include "http/run_plan.h"
#include "io/stream_io.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/site/path_names.h"

namespace fs = std::filesystem;

namespace {

// Judges the list open in stream in the working directory.
void JudgeHeldList(FILE* stream, const std::string& list_path, ListVerdicts* verdicts) {
  RunPlan plan;
  StartRunPlan(&plan);
  if (!MakeRunPlan(stream, &plan)) {
    verdicts->unjudged = "tool's run plan cannot be made: out of memory";
    // The plan was started, so it is freed on this path as well.
    FreeRunPlan(&plan);
    return;
  }
  // One buffer serves every refusal; the verdicts keep copies as strings, which outlive it and the
  // plan.
  char refusal[kRefusalTextSize];
  if (OwnFileIsInput(plan, list_path.c_str(), refusal))
    verdicts->own_file_is_input = refusal;
  for (size_t i = 0; i < plan.record_count; ++i) {
    if (RecordRefusal(plan, i, refusal))
      verdicts->refused.push_back({i, refusal});
  }
  FreeRunPlan(&plan);
}

}  // namespace

ListVerdicts JudgeList(const std::string& text, const std::string& dir,
                       const std::string& list_path) {
  ListVerdicts verdicts;
  FILE* stream = OpenNamelessStream();
  if (stream == NULL || !WriteAll(stream, text.data(), text.size()) || fflush(stream) != 0 ||
      !SeekStream(stream, 0)) {
    // The error text is taken before fclose, which can change the last error.
    verdicts.unjudged =
        std::string("the list cannot be held for tool's run plan: ") + LastErrorText();
    if (stream != NULL)
      fclose(stream);
    return verdicts;
  }
  std::error_code error;
  const fs::path here = fs::current_path(error);
  // The directory is left only when the way back is known.
  if (!error)
    fs::current_path(PathOfName(dir), error);
  if (error) {
    verdicts.unjudged = "cannot enter " + PrintableText(dir) + ": " + error.message();
  } else {
    JudgeHeldList(stream, list_path, &verdicts);
    fs::current_path(here, error);
  }
  fclose(stream);
  return verdicts;
}
