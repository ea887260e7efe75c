/*
 * Loads the image that requests are served from and swaps in a new one once its files change.
 * LoadImageSource fills the source first; after that, CurrentImage stamps the files on each call
 * and goes from the cheapest answer to the dearest: the caller's own image without the lock, the
 * current one under the mutex, and a full load only for a stamp that is neither the current one
 * nor the one last refused. A load that fails leaves the current image in place and goes to
 * LogRefusal.
 */
#include "pageimg/serve/image_source.h"

#include <stdio.h>

#include <vector>

#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"

namespace {

void CollectProblemLine(void* context, const ImageProblem& problem) {
  std::pair<const std::string*, std::string*>* lines =
      static_cast<std::pair<const std::string*, std::string*>*>(context);
  *lines->second += ImageProblemLine(*lines->first, problem);
}

// Logs refusal, the text before "still serving the last sound image", once
// for as long as it stays the same.
void LogRefusal(ImageSource* source, const std::string& refusal) {
  if (refusal == source->last_refusal)
    return;
  source->last_refusal = refusal;
  fprintf(stderr, "%sstill serving the last sound image\n", refusal.c_str());
}

// The refusal of a file that cannot be opened, the reason from errno:
// "NAME: cannot open: why; ".
std::string UnopenedRefusal(const ImageArguments& arguments, int part) {
  const char* reason = UnopenedInputReason();
  return PrintableText(part == 0 ? arguments.image : arguments.body) + ": cannot open: " + reason +
         "; ";
}

// Loads the image of arguments into *image, its problems in *problems.
ImageLoad LoadImage(const ImageArguments& arguments, std::shared_ptr<const ServedImage>* image,
                    std::string* problems, unsigned long* errors, unsigned long* warnings,
                    uint32_t* entries, int* unopened_part) {
  std::pair<const std::string*, std::string*> lines(&arguments.image, problems);
  ProblemReporter reporter = {CollectProblemLine, &lines, 0, 0, kErrorsBeforeStop, false};
  const ImageLoad load = LoadServedImage(arguments.image.c_str(), BodyPath(arguments), &reporter,
                                         image, entries, unopened_part);
  *errors = reporter.errors;
  *warnings = reporter.warnings;
  return load;
}

}  // namespace

// Takes no lock, so it must finish before other threads call CurrentImage, which needs current
// set. Only the address of arguments is kept, so they must outlive source.
ImageLoad LoadImageSource(const ImageArguments& arguments, ImageSource* source,
                          std::string* problems, uint32_t* entries, int* unopened_part) {
  source->arguments = &arguments;
  unsigned long errors = 0;
  unsigned long warnings = 0;
  const ImageLoad load =
      LoadImage(arguments, &source->current, problems, &errors, &warnings, entries, unopened_part);
  if (load == kImageNotSound)
    *problems += ImageSummaryLine(arguments.image, *entries, errors, warnings);
  return load;
}

std::shared_ptr<const ServedImage> CurrentImage(ImageSource* source,
                                                std::shared_ptr<const ServedImage>* seen) {
  const ImageArguments& arguments = *source->arguments;
  ImageStamp now;
  int unopened_part = 0;
  const bool stamped =
      StampImagePaths(arguments.image.c_str(), BodyPath(arguments), &now, &unopened_part);
  if (stamped && *seen != NULL && SameStamp(now, (*seen)->stamp))
    return *seen;
  // Made before the lock is taken, as the reason comes from errno, which later calls may
  // overwrite.
  const std::string unopened = stamped ? "" : UnopenedRefusal(arguments, unopened_part);
  // Threads that saw the same change queue here: the first loads the new files, and the next finds
  // its stamp equal to that of current and skips the load.
  std::lock_guard<std::mutex> lock(source->mutex);
  if (!stamped) {
    LogRefusal(source, unopened);
  } else if (!SameStamp(now, source->current->stamp) &&
             !(source->refused && SameStamp(now, source->refused_stamp))) {
    std::string problems;
    std::shared_ptr<const ServedImage> loaded;
    unsigned long errors = 0;
    unsigned long warnings = 0;
    uint32_t entries = 0;
    const ImageLoad load =
        LoadImage(arguments, &loaded, &problems, &errors, &warnings, &entries, &unopened_part);
    if (load == kImageSound) {
      source->current = loaded;
      source->refused = false;
      source->last_refusal.clear();
      ForgetInflatedPages(&source->inflated);
      fprintf(stderr, "%s%s: replaced; serving the new image\n", problems.c_str(),
              PrintableText(arguments.image).c_str());
    } else if (load == kImageNotSound) {
      source->refused = true;
      // The stamp was taken before the load, so files changed during it stamp differently at the
      // next request and are checked again.
      source->refused_stamp = now;
      LogRefusal(source, problems + PrintableText(arguments.image) + ": ");
    } else {
      // No stamp is remembered here, so the next request tries the load again even if the files
      // stamp the same.
      LogRefusal(source, UnopenedRefusal(arguments, unopened_part));
    }
  }
  *seen = source->current;
  return *seen;
}
