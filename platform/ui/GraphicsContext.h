// Bitmap drawing contexts, one stack per thread as on the device: begin a context of a size,
// draw images into rectangles of it, take the drawn image, end the context. And the JPEG form
// of an image.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/system/Geometry.h"
#include "platform/ui/Image.h"

namespace talvor {

// Pushes a transparent context of `size` points at scale 1 (whole pixels, rounded up). A size
// with no area pushes a context that draws nothing and gives no image.
void GraphicsBeginImageContext(Size size);
// The current context's pixels as an image; nullptr without a context.
std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext();
// Pops the current context; nothing without one.
void GraphicsEndImageContext();

// Draws `image` stretched into `rect` of the current context (the aspect ratio is not kept),
// over what is there. False when nothing was drawn: no context, an empty rectangle, or an image
// whose pixels cannot be had (a file that no longer decodes).
bool drawImageInRect(const Image& image, Rect rect);

// The image as JPEG at `quality` 0 to 1 (0.8 and 1.0 are the encoder's 80 and 100); nullopt
// when it has no pixels or does not encode.
std::optional<Data> ImageJPEGRepresentation(const Image& image, double quality);

}  // namespace talvor
