// What the UI tests share: the game's screen (a key window with a root view controller) and
// helpers to put images into a test app's bundle.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ImageFiles.h"
#include "support/TestApp.h"

namespace uitest {

// The game's own window, as the engine makes it: key, visible, at normal level.
struct GameScreen {
    std::shared_ptr<talvor::Window> window = std::make_shared<talvor::Window>();
    std::shared_ptr<talvor::ViewController> root = std::make_shared<talvor::ViewController>();
    GameScreen() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
};

// A small picture in the bundle under `name`: PNG or JPEG by the name's extension.
inline void addImage(const talvor::testing::TestApp& app, const std::string& name) {
    const bool jpeg = name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    const auto bytes =
        jpeg ? talvor::testing::solidJpeg(39, 84) : talvor::testing::solidPng(39, 84);
    app.writeFile(name, talvor::testing::asString(bytes));
}

}  // namespace uitest
