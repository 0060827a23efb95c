#include "platform/ui/Image.h"

#include "platform/bundle/Bundle.h"
#include "platform/foundation/FileSystem.h"

namespace talvor {

Image::Image(graphics::Bitmap bitmap, std::string name, graphics::Orientation orientation)
    : bitmap_(std::move(bitmap)), name_(std::move(name)), orientation_(orientation) {}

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

}  // namespace talvor
