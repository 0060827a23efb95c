// An error as the platform reports it to delegates.
#pragma once

#include <cstdint>
#include <string>

namespace talvor {

struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::string description;
};

}  // namespace talvor
