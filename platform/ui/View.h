// Views: a rectangle in its superview, subviews, a scale and safe-area insets. The tree lives on
// the main thread; parents own their subviews, back links (superview, owning controller) are
// plain pointers that the owner clears when it goes away.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Responder.h"

namespace talvor {

class ViewController;
class Window;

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
    void setBackgroundColor(Color color) { backgroundColor_ = color; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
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

  private:
    friend class ViewController;
    void layoutFillingSubviews();
    bool isSelfOrAncestor(const View* view) const;

    Rect frame_;
    Color backgroundColor_ = Color::clearColor();
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<double> contentScaleFactor_;
    bool fillsSuperview_ = false;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    ViewController* viewController_ = nullptr;
};

}  // namespace talvor
