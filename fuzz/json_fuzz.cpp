// JSON parse and write: never crash, and writing is stable: what was written parses and writes
// back to the same text (a real such as 0e5 may come back as the integer 0, as on the device).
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
        if (!back || talvor::json::write(*back, pretty) != written) std::abort();
    }
    return 0;
}
