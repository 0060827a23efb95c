// What the person would see, read from the platform's model through the person drivers.
#include <nlohmann/json.hpp>

#include "platform/audio/AudioSession.h"
#include "platform/person/AudioDriver.h"
#include "platform/person/PictureDriver.h"
#include "platform/person/UiDriver.h"
#include "platform/person/WebDriver.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/SafariViewController.h"
#include "platform/ui/Window.h"
#include "plugin/ui/ZV_SplashWindow.h"
#include "testkit/KitScreen.h"

namespace kit {
namespace {

using nlohmann::json;
using talvor::person::UiDriver;

// An absent Text becomes JSON null, so the keys of each entry stay present either way.
json text(const talvor::Text& t) {
    return t ? json(*t) : json();
}

json alert() {
    auto a = UiDriver::topAlert();
    // No alert gives null, not an empty object, under "alert".
    if (!a) return nullptr;
    json buttons = json::array();
    // Button titles in the alert's action order.
    for (const auto& action : a->actions())
        buttons.push_back(text(action->title()));
    return {{"title", text(a->title())}, {"message", text(a->message())}, {"buttons", buttons}};
}

json browser() {
    auto web = talvor::person::WebDriver::webView();
    if (!web) return nullptr;
    // A web view without a URL reports null rather than an empty string.
    return {{"url", web->url() ? json(web->url()->absoluteString()) : json()},
            {"title", text(web->title())},
            {"loading", web->isLoading()},
            {"progress", web->estimatedProgress()},
            {"canGoBack", web->canGoBack()}};
}

json systemBrowser() {
    auto browser = UiDriver::systemBrowser();
    if (!browser) return nullptr;
    return {{"url", browser->url().absoluteString()}};
}

json picker() {
    auto p = talvor::person::PickerDriver::picker();
    if (!p) return nullptr;
    // Any source other than the camera is reported as "library".
    const bool camera = p->sourceType() == talvor::ImagePickerControllerSourceType::Camera;
    return {{"source", camera ? "camera" : "library"}, {"cropStep", p->allowsEditing()}};
}

json splash() {
    // The first window at the splash window's level is taken; its first image, if present and set,
    // is reported, otherwise image is null.
    for (const auto& w : UiDriver::screen())
        if (w.level == ZV_SplashWindow::kLevel)
            return {{"image",
                     !w.images.empty() && w.images.front() ? json(*w.images.front()) : json()}};
    return nullptr;
}

const char* orientationName(talvor::InterfaceOrientation o) {
    // Unknown, and any value outside these cases, falls through to "unknown".
    switch (o) {
        case talvor::InterfaceOrientation::Portrait:
            return "portrait";
        case talvor::InterfaceOrientation::PortraitUpsideDown:
            return "portraitUpsideDown";
        case talvor::InterfaceOrientation::LandscapeRight:
            return "landscapeRight";
        case talvor::InterfaceOrientation::LandscapeLeft:
            return "landscapeLeft";
        case talvor::InterfaceOrientation::Unknown:
            break;
    }
    return "unknown";
}

json window() {
    json out = {
        {"orientation", orientationName(talvor::Application::shared().statusBarOrientation())}};
    // Width, height and safeArea are present only when there is a key window; orientation always
    // is.
    if (auto* key = talvor::Window::keyWindow()) {
        const auto size = key->bounds().size;
        // A window without safe-area insets reports a default EdgeInsets.
        const auto insets = key->safeAreaInsets().value_or(talvor::EdgeInsets{});
        out["width"] = size.width;
        out["height"] = size.height;
        out["safeArea"] = {{"top", insets.top},
                           {"left", insets.left},
                           {"bottom", insets.bottom},
                           {"right", insets.right}};
    }
    return out;
}

}  // namespace

std::string screenJson() {
    // Photos is listed while any photo permission request is pending, the microphone while its
    // prompt shows; with neither, the list is empty.
    json prompts = json::array();
    if (talvor::person::PhotoDriver::pendingPermissionRequests() > 0) prompts.push_back("photos");
    if (talvor::person::AudioDriver::permissionPromptShowing()) prompts.push_back("microphone");
    // Every key is present each time, with null for what is not on screen, so readers can index
    // without checking.
    return json{{"alert", alert()},     {"permissionPrompts", prompts},
                {"browser", browser()}, {"systemBrowser", systemBrowser()},
                {"picker", picker()},   {"splash", splash()},
                {"window", window()}}
        .dump();
}

}  // namespace kit
