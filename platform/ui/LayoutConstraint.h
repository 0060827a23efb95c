// Layout constraints: linear equations between the edges, centres and sizes of views, solved into
// frames by the model (LayoutConstraint.cpp), so that geometry is checked without any toolkit.
#pragma once

#include <memory>

#include "platform/runtime/Object.h"
#include "platform/ui/View.h"

namespace talvor {

// Attribute values as on the device. Leading and trailing are left and right (left-to-right
// text); NotAnAttribute is the "no second item" of a constant constraint.
enum class LayoutAttribute : int {
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    NotAnAttribute = 0,
};

enum class LayoutRelation : int { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// first.attribute = multiplier x second.attribute + constant. Holds its views weakly: a
// constraint whose view is gone takes no part in layout.
class LayoutConstraint : public Object {
  public:
    // nullptr for what the device refuses as invalid: no first view; a position (edge or centre)
    // with no second view; a position related to a size or to the other axis; a second view
    // without an attribute or an attribute without a second view. The model solves equalities
    // only, so the other relations are refused as well.
    static std::shared_ptr<LayoutConstraint>
    constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        const std::shared_ptr<View>& item, LayoutAttribute attribute, LayoutRelation relation,
        const std::shared_ptr<View>& toItem, LayoutAttribute toAttribute, double multiplier,
        double constant);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutRelation relation() const { return LayoutRelation::Equal; }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    void setConstant(double constant);

    // The view that holds the constraint (added it), or nullptr.
    View* holder() const { return holder_; }

  private:
    friend class View;
    friend class LayoutEngine;
    LayoutConstraint() = default;
    std::weak_ptr<View> first_, second_;
    bool hasSecond_ = false;
    LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
    double multiplier_ = 1, constant_ = 0;
    View* holder_ = nullptr;
};

// The solver behind View's layout (LayoutConstraint.cpp); views call it.
class LayoutEngine {
  public:
    // Solves every constraint held in the tree of `view` (from its topmost ancestor down) and
    // applies the frames.
    static void layoutTree(View& view);
    // A view changed size: its filling subviews follow, then the tree is laid out once.
    static void sizeChanged(View& view);
    // `view` is about to leave its superview: constraints held above it that name it or one of
    // its subviews are removed, as they can no longer be satisfied.
    static void willLeaveSuperview(View& view);
    // Queues one pass over every window on the main run loop.
    static void scheduleLayoutPass();

  private:
    // One solution of the tree under `root`; true when a view that follows a solved superview
    // changed size, so that its own subviews need another round.
    static bool solveOnce(View& root);
};

}  // namespace talvor
