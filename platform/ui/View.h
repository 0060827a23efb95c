// Views: a rectangle in its superview, subviews, a scale and safe-area insets. The tree lives on
// the main thread; parents own their subviews, back links (superview, owning controller) are
// plain pointers that the owner clears when it goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Responder.h"

namespace talvor {

class GestureRecognizer;
class LayoutConstraint;
class ViewController;
class Window;

// Animation options: the timing curve (ViewAnimation.cpp), values as on the device.
enum ViewAnimationOptions : std::uint32_t {
    kViewAnimationOptionCurveEaseInOut = 0,
    kViewAnimationOptionCurveEaseIn = 1u << 16,
    kViewAnimationOptionCurveEaseOut = 2u << 16,
    kViewAnimationOptionCurveLinear = 3u << 16,
};

class View : public Responder {
  public:
    View();
    explicit View(Rect frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Frame in the superview's coordinates; bounds have the frame's size at origin zero.
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {{0, 0}, frame_.size}; }

    // Drawing state; a hidden view and its subviews are not on screen.
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // The screen's scale unless set on the view.
    double contentScaleFactor() const;
    void setContentScaleFactor(double scale) { contentScaleFactor_ = scale; }

    // The parts of the view covered by the screen's cut-outs, status bar and home indicator,
    // from the active device profile and orientation; zero when the view is not in a window.
    // nullopt when the system does not know safe areas (before version 11): the view does not
    // answer the question at all.
    std::optional<EdgeInsets> safeAreaInsets() const;

    // Resized to the superview's bounds whenever the superview's size changes (a controller's
    // view in its window, say).
    bool fillsSuperview() const { return fillsSuperview_; }
    void setFillsSuperview(bool fills) { fillsSuperview_ = fills; }

    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Appends (or inserts at `index`, clamped) after taking the view out of its old superview.
    // Adding a view to itself or to one of its own subviews is ignored.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void removeFromSuperview();
    View* superview() const { return superview_; }
    // The window this view is in, or nullptr.
    virtual Window* window() const;

    // The controller whose view this is, else the superview.
    Responder* nextResponder() const override;
    // The controller whose root view this is, or nullptr.
    ViewController* viewController() const { return viewController_; }

    // Frame of this view in its window's coordinates.
    Rect frameInWindow() const;

    // Layout constraints (LayoutConstraint.cpp). A view that translates its autoresizing mask
    // keeps the frame it is given; the frames of the others are solved from the constraints held
    // by the views of the tree: when asked (layoutIfNeeded, on any view of the tree), when a view
    // of the tree changes size, and in a pass on the main run loop after constraints were added.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const {
        return constraints_;
    }
    // Null constraints are ignored.
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const LayoutConstraint* constraint);
    void setNeedsLayout();
    void layoutIfNeeded();

    // Gesture recognizers attached to the view (GestureRecognizer.cpp); the view owns them. A
    // recognizer moves here from the view it was attached to before.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return gestureRecognizers_;
    }
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);

    // Animations on the platform clock (ViewAnimation.cpp). Changes of alpha, frame and
    // background colour that `animations` makes are animated: the model takes the new values at
    // once, as on the device, and the presentation values (what is on screen) move from the old
    // to the new values over `duration` seconds after `delay`, on the curve of `options`.
    // `completion` (may be empty) runs on the main run loop when the animation ends, with true
    // unless every change it animated was overridden before its end. Main thread only.
    static void animateWithDuration_delay_options_animations_completion(
        double duration, double delay, std::uint32_t options,
        const std::function<void()>& animations, std::function<void(bool finished)> completion);
    double presentationAlpha() const;
    Rect presentationFrame() const;
    Color presentationBackgroundColor() const;

  private:
    friend class ViewController;
    friend class LayoutEngine;
    void layoutFillingSubviews();
    bool isSelfOrAncestor(const View* view) const;
    // Sets the frame as layout does: animated inside an animation block, without a new layout.
    void applyFrame(Rect frame);

    Rect frame_;
    Color backgroundColor_ = Color::clearColor();
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<double> contentScaleFactor_;
    bool fillsSuperview_ = false;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    ViewController* viewController_ = nullptr;
    bool translatesMask_ = true;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

}  // namespace talvor
