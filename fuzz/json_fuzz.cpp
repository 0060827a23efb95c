// JSON parse and write: never crash, and whatever parses writes back to text that parses to the
// same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = talvor::json::parse(text);
    if (!value) return 0;
    for (bool pretty : {false, true}) {
        auto written = talvor::json::write(*value, pretty);
        if (!written) continue;  // reals such as 1e999 parse as infinity, which JSON cannot hold
        auto back = talvor::json::parse(*written);
        if (!back || !(*back == *value)) std::abort();
    }
    return 0;
}
