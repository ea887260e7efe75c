/*
 * Registers a command's image paths with CLI11, and turns an empty second path into NULL, so
 * omitting BODY means a single-file image.
 */
#include "pageimg/image_arguments.h"

void AddImageArguments(CLI::App* command, ImageArguments* arguments) {
  command->add_option("IMAGE", arguments->image, "The image; with BODY, pagepak's head file")
      ->required();
  command->add_option("BODY", arguments->body,
                      "pagepak's body file, read behind IMAGE as one image");
}

const char* BodyPath(const ImageArguments& arguments) {
  return arguments.body.empty() ? NULL : arguments.body.c_str();
}
