// Property lists from untrusted bytes (an edited channel_info.plist): never crash.
#include <cstdint>
#include <string_view>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = talvor::plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value) talvor::plist::serialize(*value, talvor::plist::Format::Binary);
    return 0;
}
