// File URLs as the audio services take them: "file:///path" (percent-escapes decoded) or a plain
// absolute path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvor {

// The path a URL text names: a "file://" URL's path (host empty or "localhost"), or a plain
// absolute path as it stands. Nothing for other schemes, relative paths, bad escapes or NULs.
std::optional<std::string> filePathFromURLText(std::string_view text);
// "file://" + the path with the octets a URL cannot hold escaped.
std::string fileURLText(std::string_view absolutePath);

}  // namespace talvor
