// The application's view of the window and screen model.
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace talvor {

Window* Application::keyWindow() const {
    return Window::keyWindow();
}

std::vector<Window*> Application::windows() const {
    return Window::allWindows();
}

InterfaceOrientation Application::statusBarOrientation() const {
    return Screen::mainScreen().orientation();
}

Rect Application::statusBarFrame() const {
    return Screen::mainScreen().statusBarFrame();
}

}  // namespace talvor
