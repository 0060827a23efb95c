// Images: decoded pixels with their size. Loaded by name from the main bundle, from a file or
// from data; PNG and JPEG, turned upright by their EXIF orientation (platform/graphics).
//
// An image can also stand for a rectangle of an image file without holding its pixels (what an
// image picker hands over after the user cropped a photo): its pixels are decoded when first
// needed, and drawing it small decodes only as many of them as the drawing needs.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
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
    // decode. Kept by name, as on the device: asking again gives the same image without decoding
    // it again. Any thread.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    // The same resource as drawn to fill `pixels` with its shape kept (a full-screen picture):
    // only the centred part that shows, decoded at that size, so the cost follows the drawing,
    // not the size the file declares. Kept by name and size as imageNamed is. Any thread.
    static std::shared_ptr<Image> imageNamed_filling(std::string_view name, Size pixels);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> imageWithData(const Data& data);
    // The part `crop` (upright pixels; clipped to the picture) of the image file at `path`, read
    // from the header alone. nullptr when the file is no image this platform reads or the crop
    // leaves nothing. *error says why when given. Any thread.
    static std::shared_ptr<Image> imageWithContentsOfFile_cropRect(const std::string& path,
                                                                   std::optional<Rect> crop,
                                                                   std::string* error = nullptr);

    explicit Image(graphics::Bitmap bitmap, std::string name = {},
                   graphics::Orientation orientation = graphics::Orientation::Up);

    // In points; this platform's images have scale 1, so points are pixels.
    Size size() const;
    double scale() const { return 1; }
    int pixelWidth() const { return static_cast<int>(size().width); }
    int pixelHeight() const { return static_cast<int>(size().height); }
    // Upright pixels (the orientation already applied); decoded on first use for an image that
    // stands for part of a file (empty when the file went or no longer decodes).
    const graphics::Bitmap& bitmap() const;
    // The EXIF orientation the file carried.
    graphics::Orientation sourceOrientation() const { return orientation_; }
    // The file this image stands for whole (no crop), or nullptr: its pixels can then be read
    // straight from the file as stored, however large the picture.
    const std::string* wholeFile() const;
    // The name it was loaded by, or the file name; empty for images from data.
    const std::string& name() const { return name_; }

    // The image stretched to width x height pixels (good-quality filtering). A part of a file is
    // decoded at the smallest scale that still covers the output, and that decode is kept for
    // further drawings that it covers. Empty when there is nothing to draw. Any thread.
    graphics::Bitmap render(int width, int height) const;

  private:
    struct FileRegion {
        std::string path;
        graphics::ImageInfo info;
        double x = 0, y = 0, width = 0, height = 0;  // upright pixels of the full picture
    };
    Image(FileRegion region, std::string name);

    mutable std::mutex mutex_;
    mutable graphics::Bitmap bitmap_;
    mutable bool loaded_ = true;
    std::string name_;
    graphics::Orientation orientation_;
    std::optional<FileRegion> region_;
    // The largest drawing of the region made so far: a smaller drawing is filtered from it
    // instead of decoding the file again (an avatar's big and small files).
    mutable graphics::Bitmap drawn_;
};

}  // namespace talvor
