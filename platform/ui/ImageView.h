// Image views: a view that shows an image, placed in its bounds by its content mode.
#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace talvor {

// How a view places its content, values as on the device.
enum class ViewContentMode {
    ScaleToFill = 0,      // stretched to the bounds
    ScaleAspectFit = 1,   // whole image, scaled to fit, centred
    ScaleAspectFill = 2,  // bounds covered, scaled to fill, centred; the overflow is clipped
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

class ImageView : public View {
  public:
    ImageView() = default;
    explicit ImageView(Rect frame) : View(frame) {}

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    ViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(ViewContentMode mode) { contentMode_ = mode; }

    // Where the image is drawn in the view's bounds under the content mode (it may reach past
    // them; what does is clipped). Empty without an image.
    Rect imageRect() const;

  private:
    std::shared_ptr<Image> image_;
    ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
};

}  // namespace talvor
