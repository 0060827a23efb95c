// The page of the in-app browser for the C# binding's tests: C entry points that play the
// headless page (platform/person/WebDriver.h) and turn the main run loop, as the console game
// does. Main thread only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dispatch/RunLoop.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#define PAGE_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using talvor::person::WebDriver;

struct Game {
    std::shared_ptr<talvor::Window> window = std::make_shared<talvor::Window>();
    std::shared_ptr<talvor::ViewController> controller = std::make_shared<talvor::ViewController>();
    std::string settled;  // what the page's promises heard, "|" between
};

Game& game() {
    static auto* g = new Game;
    return *g;
}

}  // namespace

// The game's key window, for the browser to open over; the page's promises are listened to.
PAGE_DRIVER_EXPORT void TestPage_MakeGameWindow() {
    Game& g = game();
    g.window->setRootViewController(g.controller);
    g.window->makeKeyAndVisible();
    WebDriver::onRequestSettled([](std::int64_t id, bool success, const std::string& text) {
        Game& g = game();
        if (!g.settled.empty()) g.settled += "|";
        g.settled += std::to_string(id) + (success ? " resolved " : " rejected ") + text;
    });
}

PAGE_DRIVER_EXPORT void TestPage_Pump() {
    while (talvor::RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

// The page the browser was asked for loads, with `title`.
PAGE_DRIVER_EXPORT bool TestPage_Load(const char* title) {
    TestPage_Pump();
    return WebDriver::started() && WebDriver::finished(std::string(title));
}

PAGE_DRIVER_EXPORT bool TestPage_Post(const char* text) {
    return WebDriver::post(text);
}

PAGE_DRIVER_EXPORT int64_t TestPage_Request(const char* name, const char* argumentsJson) {
    return WebDriver::request(name, argumentsJson);
}

PAGE_DRIVER_EXPORT bool TestPage_EvaluationResult(const char* json) {
    return WebDriver::evaluationResult(std::string(json), std::nullopt);
}

PAGE_DRIVER_EXPORT const char* TestPage_Settled() {
    return game().settled.c_str();
}
