#include "plugin/channel/CBridge.h"

#include <exception>
#include <string>

#include "platform/foundation/Log.h"

namespace talvor::bridge {

void logFailure(const char* exportName) noexcept {
    try {
        std::string why;
        try {
            throw;
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = "an exception that is not a std::exception";
        }
        if (why.size() > kMaxFailureMessage) {
            // Cut on a character boundary: continuation bytes are 10xxxxxx.
            std::size_t end = kMaxFailureMessage;
            while (end > 0 && (static_cast<unsigned char>(why[end]) & 0xC0) == 0x80)
                --end;
            why.resize(end);
            why += "...";
        }
        logLine(std::string(exportName ? exportName : "an export") + " failed: " + why);
    } catch (...) {
        // Out of memory while saying so: the export still returns its "nothing happened".
    }
}

}  // namespace talvor::bridge
