// The IMAGE [BODY] arguments of the commands that read an image: one file, or
// pagepak's head and body read as one image.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_IMAGE_ARGUMENTS_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_IMAGE_ARGUMENTS_H_

#include <CLI/CLI.hpp>
#include <string>

struct ImageArguments {
  std::string image;
  std::string body;  // empty when the image is one file
};

// Adds IMAGE (required) and BODY to the command.
void AddImageArguments(CLI::App* command, ImageArguments* arguments);

// The body's path, or NULL when there is none.
const char* BodyPath(const ImageArguments& arguments);

// UnopenedInputLine (problems.h) of the image's file part (unopened_part of
// OpenImage), naming it as "image" or "body" with its path.
std::string UnopenedImageLine(const ImageArguments& arguments, int part);

// Prints UnopenedImageLine to standard error.  Returns kExitUsage.
int ReportUnopenedImage(const ImageArguments& arguments, int part);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_IMAGE_ARGUMENTS_H_
