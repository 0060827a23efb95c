// The safe rectangle of the game's view and the active view controller.
#include <cmath>
#include <cstdint>
#include <limits>

#include "TalvorIOS.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "plugin/device/ZV_DeviceTool.h"

extern "C" {
// A C-visible record shared by every function here, holding the last insets read as top, left,
// bottom, right. Only readInsets writes it.
TALVOR_EXPORT ZV_EdgeInsets ZV_SafeAreaInsets = {0, 0, 0, 0};
}

namespace {

using talvor::InterfaceOrientation;

InterfaceOrientation orientation() {
    return talvor::Application::shared().statusBarOrientation();
}

talvor::View* keyRootView() {
    talvor::Window* key = talvor::Application::shared().keyWindow();
    if (!key) return nullptr;
    auto controller = key->rootViewController();
    if (!controller) return nullptr;
    return controller->view().get();  // the controller keeps it alive
}

// Clears the record, then copies the view's insets when it has any.
void readInsets(talvor::View* view) {
    if (!view) view = keyRootView();
    // Cleared before reading, so a missing view, or a view without insets, leaves zeros rather
    // than values from an earlier view.
    ZV_SafeAreaInsets = {0, 0, 0, 0};
    if (!view) return;
    if (auto insets = view->safeAreaInsets()) {
        ZV_SafeAreaInsets = {insets->top, insets->left, insets->bottom, insets->right};
    }
}

// An absent view measures as zero.
talvor::Size sizeOf(const talvor::View* view) {
    return view ? view->bounds().size : talvor::Size{};
}

// The scale goes through single precision, as the pixel values are computed on the device.
double scaleOf(const talvor::View* view) {
    // The scale is 0 when there is no view, which makes every scaled value 0.
    return view ? static_cast<double>(static_cast<float>(view->contentScaleFactor())) : 0.0;
}

talvor::Rect scaled(double x, double y, double width, double height, double s) {
    return {{x * s, y * s}, {width * s, height * s}};
}

// Truncates toward zero; values outside the 32-bit range (or not numbers) saturate instead of
// being undefined.
std::int32_t truncatedPixels(double value) {
    // NaN gives 0 and 1e10 gives 2147483647. Otherwise the value truncates toward zero, so -3.7
    // gives -3.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

talvor::View* activeView() {
    talvor::ViewController* controller = ZV_DeviceTool::findActivityViewController();
    return controller ? controller->view().get() : nullptr;
}

// compute returns a rect already in pixels. The view size is scaled here separately; for example,
// a width of 390 at scale 3 gives 1170. Each output pointer may be null and is then skipped.
template <class Compute>
void safeAreaExport(Compute compute, float* x, float* y, float* width, float* height,
                    std::int32_t* viewWidth, std::int32_t* viewHeight) {
    talvor::View* view = activeView();
    const talvor::Rect rect = compute(view);
    const talvor::Size size = sizeOf(view);
    const double s = scaleOf(view);
    if (x) *x = static_cast<float>(rect.origin.x);
    if (y) *y = static_cast<float>(rect.origin.y);
    if (width) *width = static_cast<float>(rect.size.width);
    if (height) *height = static_cast<float>(rect.size.height);
    if (viewWidth) *viewWidth = truncatedPixels(size.width * s);
    if (viewHeight) *viewHeight = truncatedPixels(size.height * s);
}

}  // namespace

talvor::ViewController* ZV_DeviceTool::findActivityViewController() {
    talvor::Application& application = talvor::Application::shared();
    talvor::Window* window = application.keyWindow();
    if (!window) return nullptr;
    // When the key window is not at normal level, the first normal-level window is used instead.
    // If there is none, the key window is kept.
    if (window->windowLevel() != talvor::kWindowLevelNormal) {
        for (talvor::Window* candidate : application.windows()) {
            if (candidate->windowLevel() == talvor::kWindowLevelNormal) {
                window = candidate;
                break;
            }
        }
    }
    // A window without subviews yields null, even when it has a root view controller.
    if (window->subviews().empty()) return nullptr;
    talvor::Responder* next = window->subviews().front()->nextResponder();
    // The first subview's next responder is its controller when that view is a controller's view.
    // Otherwise the window's root controller is returned.
    if (auto* controller = dynamic_cast<talvor::ViewController*>(next)) return controller;
    return window->rootViewController().get();
}

void ZV_DeviceTool::UpdateSafeAreaInsets(talvor::View* view) {
    // In portrait the record keeps what an earlier update outside portrait found.
    if (talvor::isPortrait(orientation())) return;
    readInsets(view);
}

void ZV_DeviceTool::UpdateSafeAreaInsets2(talvor::View* view) {
    (void)orientation();
    readInsets(view);
}

double ZV_DeviceTool::ZV_HomeSafeHeight(talvor::View* view) {
    UpdateSafeAreaInsets(view);
    return ZV_SafeAreaInsets.bottom;
}

talvor::Rect ZV_DeviceTool::ZV_CustomComputeSafeArea(talvor::View* view) {
    const talvor::Size size = sizeOf(view);
    UpdateSafeAreaInsets(view);
    const double s = scaleOf(view);
    const ZV_EdgeInsets& in = ZV_SafeAreaInsets;
    // Only the left and right insets are removed, and the height stays full. For a width of 844,
    // insets of 47 on each side and scale 3, the result is x 141 and width 2250.
    return scaled(in.left + 0, 0, size.width - (in.left + in.right), size.height, s);
}

talvor::Rect ZV_DeviceTool::ZV_CustomComputeSafeArea2(talvor::View* view) {
    const talvor::Size size = sizeOf(view);
    UpdateSafeAreaInsets2(view);
    const ZV_EdgeInsets& in = ZV_SafeAreaInsets;
    talvor::Rect rect;
    // LandscapeRight trims only the left inset, LandscapeLeft trims only the right, and every
    // other orientation trims top and bottom.
    switch (orientation()) {
        case InterfaceOrientation::LandscapeRight:
            rect = {{in.left, 0}, {size.width - in.left, size.height}};
            break;
        case InterfaceOrientation::LandscapeLeft:
            rect = {{0, 0}, {size.width - in.right, size.height}};
            break;
        default:
            rect = {{0, in.top}, {size.width, size.height - (in.top + in.bottom)}};
            break;
    }
    return scaled(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, scaleOf(view));
}

extern "C" {

TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl(float* x, float* y, float* width,
                                                                  float* height, int32_t* viewWidth,
                                                                  int32_t* viewHeight) {
    // Any exception is swallowed. Outputs that were not written by then keep the caller's values.
    try {
        safeAreaExport(ZV_DeviceTool::ZV_CustomComputeSafeArea, x, y, width, height, viewWidth,
                       viewHeight);
    } catch (...) {
    }
}

TALVOR_EXPORT void TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(float* x, float* y, float* width,
                                                                   float* height,
                                                                   int32_t* viewWidth,
                                                                   int32_t* viewHeight) {
    try {
        safeAreaExport(ZV_DeviceTool::ZV_CustomComputeSafeArea2, x, y, width, height, viewWidth,
                       viewHeight);
    } catch (...) {
    }
}

TALVOR_EXPORT float TalvorIOS_GetHomeSafeHeight(void) {
    try {
        talvor::ViewController* controller = ZV_DeviceTool::findActivityViewController();
        talvor::View* view = controller ? controller->view().get() : nullptr;
        // The bottom inset in points, unscaled, and 0 if anything throws.
        return static_cast<float>(ZV_DeviceTool::ZV_HomeSafeHeight(view));
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
