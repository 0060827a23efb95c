#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <map>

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

// Bundle images by name (and drawn size): the bundle does not change while the process runs.
// A failed decode is not kept, so a file put right is read again.
class NamedImages {
  public:
    static NamedImages& shared() {
        static auto* images = new NamedImages;  // lives for the process
        return *images;
    }
    template <typename Make>
    std::shared_ptr<Image> get(const std::string& key, Make make) {
        {
            std::lock_guard lock(mutex_);
            if (auto found = images_.find(key); found != images_.end()) return found->second;
        }
        // Decoded unlocked: another thread may ask for another image meanwhile.
        std::shared_ptr<Image> image = make();
        if (!image) return nullptr;
        std::lock_guard lock(mutex_);
        return images_.try_emplace(key, std::move(image)).first->second;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Image>> images_;
};

std::optional<std::string> bundlePath(std::string_view name) {
    auto bundle = Bundle::mainBundle();
    if (!bundle) return std::nullopt;
    auto path = bundle->pathForResource(name, "");
    if (!path && fs::extension(name).empty()) path = bundle->pathForResource(name, "png");
    return path;
}

}  // namespace

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    auto path = bundlePath(name);
    if (!path) return nullptr;
    // Keyed by the path found: the main bundle can be another one in tests.
    return NamedImages::shared().get(
        *path, [&] { return fromDecoded(graphics::decodeImageFile(*path), std::string(name)); });
}

std::shared_ptr<Image> Image::imageNamed_filling(std::string_view name, Size pixels) {
    const int w = static_cast<int>(std::ceil(pixels.width));
    const int h = static_cast<int>(std::ceil(pixels.height));
    if (!(pixels.width > 0) || !(pixels.height > 0) || w > 1 << 15 || h > 1 << 15) return nullptr;
    auto path = bundlePath(name);
    if (!path) return nullptr;
    const std::string key = *path + "\n" + std::to_string(w) + "x" + std::to_string(h);
    return NamedImages::shared().get(key, [&]() -> std::shared_ptr<Image> {
        auto info = graphics::readImageInfo(*path);
        if (!info) return nullptr;
        // The centred part with the drawing's shape.
        const double pw = info->displayWidth(), ph = info->displayHeight();
        const double scale = std::max(w / pw, h / ph);
        const double cw = std::min(pw, w / scale), ch = std::min(ph, h / scale);
        // A file smaller than the drawing is not enlarged here: the drawing scales it, and
        // filtering a few pixels up to a whole screen would cost the launch for nothing.
        const int ow = scale > 1 ? std::max(1, static_cast<int>(std::lround(cw))) : w;
        const int oh = scale > 1 ? std::max(1, static_cast<int>(std::lround(ch))) : h;
        auto bitmap =
            graphics::decodeImageFileRegion(*path, {(pw - cw) / 2, (ph - ch) / 2, cw, ch}, ow, oh);
        if (!bitmap) return nullptr;
        return std::make_shared<Image>(std::move(*bitmap), std::string(name), info->orientation);
    });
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

const std::string* Image::wholeFile() const {
    if (!region_) return nullptr;
    const FileRegion& r = *region_;
    const bool whole = r.x == 0 && r.y == 0 && r.width == r.info.displayWidth() &&
                       r.height == r.info.displayHeight();
    return whole ? &r.path : nullptr;
}

const graphics::Bitmap& Image::bitmap() const {
    std::lock_guard lock(mutex_);
    if (!loaded_) {
        loaded_ = true;
        // The region at full size, whole pixels.
        const Size s = size();
        auto decoded = graphics::decodeImageFileRegion(
            region_->path, {region_->x, region_->y, s.width, s.height}, static_cast<int>(s.width),
            static_cast<int>(s.height));
        if (decoded) bitmap_ = std::move(*decoded);
    }
    return bitmap_;
}

graphics::Bitmap Image::render(int width, int height) const {
    if (width <= 0 || height <= 0) return {};
    if (!region_) return graphics::resample(bitmap(), width, height);

    std::lock_guard lock(mutex_);
    // From an earlier, larger drawing when it is the same size or at least twice as large: the
    // filter then still averages every pixel it covers.
    if (drawn_.width == width && drawn_.height == height) return drawn_;
    if (drawn_.width >= 2 * width && drawn_.height >= 2 * height)
        return graphics::resample(drawn_, width, height);
    const FileRegion& r = *region_;
    auto decoded =
        graphics::decodeImageFileRegion(r.path, {r.x, r.y, r.width, r.height}, width, height);
    if (!decoded) return {};
    if (static_cast<std::int64_t>(width) * height >=
        static_cast<std::int64_t>(drawn_.width) * drawn_.height)
        drawn_ = *decoded;
    return std::move(*decoded);
}

}  // namespace talvor
