// The screen as JSON (TalvorIOSTesting_Screen). Main thread, attached.
#pragma once

#include <string>

namespace kit {

std::string screenJson();

}  // namespace kit
