/*
 * Binds an image's one or two paths to the command line and words the failure to open either.
 * Parsing fills the bound strings, so the ImageArguments must outlive it.
 */
#include "pageimg/command/image_arguments.h"

#include <stdio.h>

#include "pageimg/command/command.h"
#include "pageimg/command/problems.h"

void AddImageArguments(CLI::App* command, ImageArguments* arguments) {
  command->add_option("IMAGE", arguments->image, "The image; with BODY, pagepak's head file")
      ->required();
  command->add_option("BODY", arguments->body,
                      "pagepak's body file, read behind IMAGE as one image");
}

const char* BodyPath(const ImageArguments& arguments) {
  return arguments.body.empty() ? NULL : arguments.body.c_str();
}

// Part 0 is IMAGE, any other number BODY. The reason comes from errno, which must still be the
// failed open's.
std::string UnopenedImageLine(const ImageArguments& arguments, int part) {
  return part == 0 ? UnopenedInputLine("image", arguments.image)
                   : UnopenedInputLine("body", arguments.body);
}

int ReportUnopenedImage(const ImageArguments& arguments, int part) {
  fputs(UnopenedImageLine(arguments, part).c_str(), stderr);
  return kExitUsage;
}
