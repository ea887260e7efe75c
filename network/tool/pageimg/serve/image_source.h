// The image pageimg serve serves: the one loaded last, or once its files are
// replaced the new one, checked as verify checks it and served from then on
// when it is sound; otherwise the last sound one stays and the log says why,
// once for as long as the reason stays.  Any thread may ask.
#ifndef NETWORK_TOOL_PAGEIMG_SERVE_IMAGE_SOURCE_H_
#define NETWORK_TOOL_PAGEIMG_SERVE_IMAGE_SOURCE_H_

#include <memory>
#include <mutex>
#include <string>

#include "pageimg/command/image_arguments.h"
#include "pageimg/serve/inflated_pages.h"
#include "pageimg/serve/served_image.h"

struct ImageSource {
  const ImageArguments* arguments;
  InflatedPages inflated;  // of the image served, dropped when another is
  std::mutex mutex;        // guards all below
  std::shared_ptr<const ServedImage> current;
  // The stamp of files that were refused, checked again only once they change.
  bool refused = false;
  ImageStamp refused_stamp;
  std::string last_refusal;  // logged once, not on every request
};

// Loads the image of arguments into source, its problems in *problems (one
// line each), and sets *entries to the number of entries read and
// *unopened_part to the file that cannot be opened, if one cannot be.
ImageLoad LoadImageSource(const ImageArguments& arguments, ImageSource* source,
                          std::string* problems, uint32_t* entries, int* unopened_part);

// The image to serve a request from.  *seen is the one the caller served
// from last, given again without a lock while the files are still its own.
std::shared_ptr<const ServedImage> CurrentImage(ImageSource* source,
                                                std::shared_ptr<const ServedImage>* seen);

#endif  // NETWORK_TOOL_PAGEIMG_SERVE_IMAGE_SOURCE_H_
