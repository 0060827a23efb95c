/*
 * Supplies the default orientation answer: the root controller's mask, or all but upside down when
 * the window or its root controller is missing.
 */
#include "platform/ui/ApplicationDelegate.h"

#include "platform/ui/Window.h"

namespace talvor {

std::uint32_t rootControllerOrientations(Window* window) {
    if (window && window->rootViewController())
        return window->rootViewController()->supportedInterfaceOrientations();
    return kOrientationMaskAllButUpsideDown;
}

std::uint32_t ApplicationDelegate::application_supportedInterfaceOrientationsForWindow(
    Application*, Window* window) {
    return rootControllerOrientations(window);
}

}  // namespace talvor
