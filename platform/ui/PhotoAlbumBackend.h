// Where the saved-photos album keeps its pictures. Headless: <home>/Media/DCIM, private to the
// app. On the desktop: a folder named after the app in the person's Pictures folder, whose
// pictures are the person's own files.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace talvor {

class PhotoAlbumBackend {
  public:
    static constexpr std::string_view kBackendFamily = "photo-album";
    static PhotoAlbumBackend& headless();

    virtual ~PhotoAlbumBackend() = default;
    // The album folder, made when missing (empty when it cannot be made). Any thread.
    virtual std::string albumDirectory() const = 0;
    // The permission bits of a new picture file. Any thread.
    virtual mode_t pictureFileMode() const = 0;
};

}  // namespace talvor
