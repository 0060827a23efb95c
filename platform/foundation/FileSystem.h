// Small file helpers shared by every service that persists something.
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::fs {

std::optional<std::string> readFile(const std::string& path);

// Writes a temporary file beside the target, fsyncs it, renames it over the target and fsyncs
// the folder: a crash leaves either the old file or the new one, never a torn or empty one. The
// temporaries that writers killed mid-write left beside the target are removed first.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// mkdir -p; new folders get `mode`. True when the folder exists afterwards.
bool makeDirectories(const std::string& path, mode_t mode = 0755);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
// Extension without the dot ("" if none).
std::string extension(std::string_view path);

}  // namespace talvor::fs
