// Images: decoded pixels with their size. Loaded by name from the main bundle, from a file or
// from data; PNG and JPEG, turned upright by their EXIF orientation (platform/graphics).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/runtime/Object.h"
#include "platform/system/Geometry.h"

namespace talvor {

class Image : public Object {
  public:
    // A resource of the main bundle by its file name with extension ("splash_image_0.png"); a
    // name without extension also tries ".png". nullptr when there is no such file or it does not
    // decode. Any thread.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> imageWithData(const Data& data);

    explicit Image(graphics::Bitmap bitmap, std::string name = {},
                   graphics::Orientation orientation = graphics::Orientation::Up);

    // In points; this platform's images have scale 1, so points are pixels.
    Size size() const {
        return {static_cast<double>(bitmap_.width), static_cast<double>(bitmap_.height)};
    }
    double scale() const { return 1; }
    int pixelWidth() const { return bitmap_.width; }
    int pixelHeight() const { return bitmap_.height; }
    // Upright pixels (the orientation already applied).
    const graphics::Bitmap& bitmap() const { return bitmap_; }
    // The EXIF orientation the file carried.
    graphics::Orientation sourceOrientation() const { return orientation_; }
    // The name it was loaded by, or the file name; empty for images from data.
    const std::string& name() const { return name_; }

  private:
    graphics::Bitmap bitmap_;
    std::string name_;
    graphics::Orientation orientation_;
};

}  // namespace talvor
