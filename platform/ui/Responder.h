// Objects of the responder chain: views, view controllers and windows.
#pragma once

#include "platform/runtime/Object.h"

namespace talvor {

class Responder : public Object {
  public:
    ~Responder() override = default;
    // The next object up the chain, or nullptr at its end. Main thread only.
    virtual Responder* nextResponder() const { return nullptr; }
};

}  // namespace talvor
