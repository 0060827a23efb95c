#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "platform/bundle/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Resample.h"

namespace talvor {

Image::Image(graphics::Bitmap bitmap, std::string name, graphics::Orientation orientation)
    : bitmap_(std::move(bitmap)), name_(std::move(name)), orientation_(orientation) {}

Image::Image(FileRegion region, std::string name)
    : loaded_(false),
      name_(std::move(name)),
      orientation_(region.info.orientation),
      region_(std::move(region)) {}

namespace {

std::shared_ptr<Image> fromDecoded(std::optional<graphics::DecodedImage> decoded,
                                   std::string name) {
    if (!decoded) return nullptr;
    return std::make_shared<Image>(std::move(decoded->bitmap), std::move(name),
                                   decoded->info.orientation);
}

}  // namespace

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    auto bundle = Bundle::mainBundle();
    if (!bundle) return nullptr;
    auto path = bundle->pathForResource(name, "");
    if (!path && fs::extension(name).empty()) path = bundle->pathForResource(name, "png");
    if (!path) return nullptr;
    return fromDecoded(graphics::decodeImageFile(*path), std::string(name));
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    return fromDecoded(graphics::decodeImageFile(path), fs::baseName(path));
}

std::shared_ptr<Image> Image::imageWithData(const Data& data) {
    return fromDecoded(graphics::decodeImage(data), {});
}

std::shared_ptr<Image> Image::imageWithContentsOfFile_cropRect(const std::string& path,
                                                               std::optional<Rect> crop,
                                                               std::string* error) {
    auto info = graphics::readImageInfo(path, error);
    if (!info) return nullptr;
    // The header was read, not the pixels: the size must pass the decoder's limits now, or the
    // image would only fail when drawn.
    const graphics::DecodeLimits limits;
    if (info->width > limits.maxSide || info->height > limits.maxSide ||
        static_cast<std::int64_t>(info->width) * info->height > limits.maxPixels) {
        if (error) *error = "image too large";
        return nullptr;
    }
    const double w = info->displayWidth(), h = info->displayHeight();
    FileRegion region{path, *info, 0, 0, w, h};
    if (crop) {
        const double x0 = std::clamp(crop->origin.x, 0.0, w);
        const double y0 = std::clamp(crop->origin.y, 0.0, h);
        const double x1 = std::clamp(crop->origin.x + crop->size.width, 0.0, w);
        const double y1 = std::clamp(crop->origin.y + crop->size.height, 0.0, h);
        if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) {
            if (error) *error = "the crop leaves nothing of the image";
            return nullptr;
        }
        region.x = x0;
        region.y = y0;
        region.width = x1 - x0;
        region.height = y1 - y0;
    }
    return std::shared_ptr<Image>(new Image(std::move(region), fs::baseName(path)));
}

Size Image::size() const {
    if (region_) return {std::floor(region_->width), std::floor(region_->height)};
    return {static_cast<double>(bitmap_.width), static_cast<double>(bitmap_.height)};
}

const graphics::Bitmap& Image::bitmap() const {
    std::lock_guard lock(mutex_);
    if (!loaded_) {
        loaded_ = true;
        // The region at full size, whole pixels.
        const Size s = size();
        auto decoded = graphics::decodeImageFile(region_->path);
        if (decoded && s.width >= 1 && s.height >= 1)
            bitmap_ =
                graphics::resample(decoded->bitmap, {region_->x, region_->y, s.width, s.height},
                                   static_cast<int>(s.width), static_cast<int>(s.height));
    }
    return bitmap_;
}

graphics::Bitmap Image::render(int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    if (!region_) return graphics::resample(bitmap(), width, height);

    std::lock_guard lock(mutex_);
    const FileRegion& r = *region_;
    // The smallest decode whose share of the region still covers the output: the denominator
    // is applied to the stored picture, so compare in stored axes.
    const bool swap = graphics::swapsAxes(r.info.orientation);
    const double needW = swap ? height : width, needH = swap ? width : height;
    const double regionW = swap ? r.height : r.width, regionH = swap ? r.width : r.height;
    const int minW = static_cast<int>(std::ceil(needW * r.info.width / regionW));
    const int minH = static_cast<int>(std::ceil(needH * r.info.height / regionH));
    const int denominator = graphics::scaleDenominatorFor(
        r.info.width, r.info.height, std::min(minW, r.info.width), std::min(minH, r.info.height));
    if (reducedDenominator_ == 0 || reducedDenominator_ > denominator) {
        graphics::DecodeOptions options;
        options.scaleDenominator = denominator;
        auto decoded = graphics::decodeImageFile(r.path, options);
        if (!decoded) return {};
        reduced_ = std::move(decoded->bitmap);
        reducedDenominator_ = decoded->scaleDenominator;
    }
    // The reduced picture is the full one scaled by its own size over the full size.
    const double sx = static_cast<double>(reduced_.width) / r.info.displayWidth();
    const double sy = static_cast<double>(reduced_.height) / r.info.displayHeight();
    return graphics::resample(reduced_, {r.x * sx, r.y * sy, r.width * sx, r.height * sy}, width,
                              height);
}

}  // namespace talvor
