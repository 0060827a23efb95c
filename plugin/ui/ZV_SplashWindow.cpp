#include "plugin/ui/ZV_SplashWindow.h"

#include <cstdio>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "plugin/channel/ZV_BundelHelper.h"

namespace {

constexpr const char* kInstallKey = "ZV_SplashInstall";
constexpr const char* kBaseName = "splash_image";

// Whether the main bundle has a resource of exactly that file name.
bool inBundle(const std::string& name) {
    auto bundle = talvor::Bundle::mainBundle();
    return bundle && bundle->pathForResource(name, "").has_value();
}

// "%@_%d.png" and "%@_%d.jpg" with the base name and the index.
std::string numberedName(int index, const char* extension) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s_%d.%s", kBaseName, index, extension);
    return buffer;
}

}  // namespace

std::shared_ptr<talvor::Image> ZV_SplashWindow::imageFor(const std::string& name) const {
    // Decoded once, at the size it is drawn (it fills the window): the file's declared size
    // costs nothing beyond that.
    const double scale = talvor::Screen::mainScreen().scale();
    return talvor::Image::imageNamed_filling(
        name, {frame().size.width * scale, frame().size.height * scale});
}

ZV_SplashWindow::ZV_SplashWindow()
    : talvor::Window(talvor::Rect{{0, 0}, talvor::Screen::mainScreen().bounds().size}) {
    setBackgroundColor(talvor::Color::whiteColor());
    setWindowLevel(kLevel);
    setRootViewController(std::make_shared<ZV_SplashViewController>());
    setHidden(true);
}

void ZV_SplashWindow::ZV_ShowSplash() {
    if (ZV_SplashUiArray) return;
    auto& list = ZV_SplashUiArray.emplace();

    // The first launch after installation leads with its own image.
    auto& defaults = talvor::UserDefaults::standard();
    if (!defaults.objectForKey(kInstallKey)) {
        const std::string png = std::string(kBaseName) + ".png";
        const std::string jpg = std::string(kBaseName) + ".jpg";
        if (inBundle(png))
            list.push_back(png);
        else if (inBundle(jpg))
            list.push_back(jpg);
        defaults.setObject(kInstallKey, "true");
        defaults.synchronize();
    }

    // A configured image, or else the numbered ones up to the first gap. A value that is not a
    // file name (not text) counts as none.
    auto configured = ZV_BundelHelper::findValue("splash");
    if (configured && configured->text()) {
        if (inBundle(*configured->text())) list.push_back(*configured->text());
    } else {
        for (int i = 0; i < 3; ++i) {
            const std::string png = numberedName(i, "png");
            const std::string jpg = numberedName(i, "jpg");
            if (inBundle(png)) {
                list.push_back(png);
            } else if (inBundle(jpg)) {
                list.push_back(jpg);
            } else {
                break;
            }
        }
    }

    if (list.empty()) {
        ZV_DeleteSplash();
        return;
    }
    setHidden(false);
    auto view = std::make_shared<talvor::ImageView>(
        talvor::Rect{{0, 0}, {frame().size.width, frame().size.height}});
    // An engine's window that becomes the screen resizes the window: the image covers it still.
    view->setFillsSuperview(true);
    addSubview(view);
    ZV_SplashUiView = view;
    // A file that does not decode shows as no image; the countdown runs all the same.
    view->setImage(imageFor(list.front()));
    view->setContentMode(talvor::ViewContentMode::ScaleAspectFill);
    startCountdown();
}

void ZV_SplashWindow::startCountdown() {
    if (ZV_timer || !ZV_SplashUiArray || ZV_SplashUiArray->empty()) return;
    auto timer = std::make_shared<talvor::DispatchTimer>(talvor::DispatchQueue::global());
    timer->setTimer(talvor::Clock::now(), kImageDuration, talvor::Clock::duration::zero());
    ZV_timer = timer;
    // The window lives as long as the manager or a queued removal holds it; the tick takes its
    // strong reference on the main thread, so the window is never released on the timer's.
    std::weak_ptr<ZV_SplashWindow> weak = shared_from_this();
    timer->setEventHandler([weak] {
        talvor::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->tick();
        });
    });
    timer->resume();
}

void ZV_SplashWindow::tick() {
    if (ZV_SplashUiView && ZV_SplashUiArray && !ZV_SplashUiArray->empty()) {
        ZV_SplashUiView->setImage(imageFor(ZV_SplashUiArray->front()));
        ZV_SplashUiArray->erase(ZV_SplashUiArray->begin());
    } else {
        ZV_DeleteSplash();
    }
}

void ZV_SplashWindow::ZV_DeleteSplash() {
    talvor::DispatchQueue::main().async([self = shared_from_this()] {
        if (self->ZV_timer) {
            self->ZV_timer->cancel();
            self->ZV_timer.reset();
        }
        if (self->ZV_SplashUiArray) self->ZV_SplashUiArray->clear();
        if (self->ZV_SplashUiView) {
            self->ZV_SplashUiView->removeFromSuperview();
            self->ZV_SplashUiView.reset();
        }
        self->setWindowLevel(talvor::kWindowLevelAlert);
        self->setHidden(true);
        self->resignKeyWindow();
        self->removeFromSuperview();
    });
}
