// Root of every class that can be found by name.
#pragma once

namespace talvor {

class Object {
  public:
    virtual ~Object() = default;
};

}  // namespace talvor
