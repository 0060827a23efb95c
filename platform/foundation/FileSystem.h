// Small file helpers shared by every service that persists something.
#pragma once

#include <sys/types.h>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::fs {

std::optional<std::string> readFile(const std::string& path);

// Writes a temporary file beside the target, fsyncs it, renames it over the target and fsyncs
// the folder: a crash leaves either the old file or the new one, never a torn or empty one. The
// temporaries that writers killed mid-write left beside the target are removed first.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Writes `bytes` as a new file in `folder` under the first name of `nameFor(1)`, `nameFor(2)`, ...
// `nameFor(limit)` that no file has: the content is written to a temporary in the folder
// (`<temporaryName>.tmp-...`) and flushed, then given the free name in one step, so a name never
// shows an incomplete file and no file is ever replaced. Stale temporaries as above. Returns the
// new file's path; nullopt with errno set when it cannot be written (EEXIST: every name taken).
std::optional<std::string> writeNewFile(const std::string& folder, std::string_view temporaryName,
                                        const std::function<std::string(int)>& nameFor, int limit,
                                        std::string_view bytes, mode_t mode);

// mkdir -p; new folders get `mode`. True when the folder exists afterwards.
bool makeDirectories(const std::string& path, mode_t mode = 0755);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
// Extension without the dot ("" if none).
std::string extension(std::string_view path);

}  // namespace talvor::fs
