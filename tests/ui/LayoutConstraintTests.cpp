// Constraints solved into frames: relations across views that share an ancestor, layout when
// asked and when a superview changes size, refused pairings and contradictions.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/person/ScreenDriver.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace {

using namespace talvor;
using A = LayoutAttribute;
using talvor::person::ScreenDriver;

std::shared_ptr<LayoutConstraint> eq(const std::shared_ptr<View>& a, A attribute,
                                     const std::shared_ptr<View>& b, A toAttribute,
                                     double multiplier, double constant) {
    return LayoutConstraint::
        constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
            a, attribute, LayoutRelation::Equal, b, toAttribute, multiplier, constant);
}

std::shared_ptr<View> solvedView(const std::shared_ptr<View>& parent) {
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(v);
    return v;
}

void drain() {
    while (RunLoop::main().runOnce(std::chrono::milliseconds(0))) {
    }
}

class LayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenDriver::selectProfile("iPhone 14"));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        host = controller->view();
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
    std::shared_ptr<View> host;
};

TEST_F(LayoutTest, NestedViewsAreSolvedInTheirSuperviewsCoordinates) {
    // A bar pinned under a 47-point margin, a child centred in it at 80 % width, a square
    // sized from the bar's height and pinned 22 from its right edge, and a sibling from the
    // bar's bottom to the host's bottom.
    auto bar = solvedView(host);
    auto title = solvedView(bar);
    auto square = solvedView(bar);
    auto below = solvedView(host);
    host->addConstraints(
        {eq(bar, A::Width, host, A::Width, 1, 0),
         eq(bar, A::Height, nullptr, A::NotAnAttribute, 1, 44),
         eq(bar, A::CenterX, host, A::CenterX, 1, 0), eq(bar, A::Top, host, A::Top, 1, 47),
         eq(below, A::Width, host, A::Width, 1, 0), eq(below, A::CenterX, host, A::CenterX, 1, 0),
         eq(below, A::Top, bar, A::Bottom, 1, 0), eq(below, A::Bottom, host, A::Bottom, 1, 0)});
    bar->addConstraints(
        {eq(title, A::CenterY, bar, A::CenterY, 1, 0), eq(title, A::CenterX, bar, A::CenterX, 1, 0),
         eq(title, A::Width, bar, A::Width, 0.8, 0), eq(title, A::Height, bar, A::Height, 1, 0),
         eq(square, A::CenterY, bar, A::CenterY, 1, 0), eq(square, A::Right, bar, A::Right, 1, -22),
         eq(square, A::Width, bar, A::Height, 0.8, 0),
         eq(square, A::Height, bar, A::Height, 0.8, 0)});
    title->layoutIfNeeded();  // any view of the tree lays out the whole tree
    EXPECT_EQ(bar->frame(), (Rect{{0, 47}, {390, 44}}));
    EXPECT_EQ(title->frame(), (Rect{{39, 0}, {312, 44}}));
    EXPECT_EQ(square->frame(), (Rect{{332.8, 4.4}, {35.2, 35.2}}));
    EXPECT_EQ(below->frame(), (Rect{{0, 91}, {390, 753}}));
    EXPECT_EQ(square->frameInWindow(), (Rect{{332.8, 51.4}, {35.2, 35.2}}));
}

TEST_F(LayoutTest, ASuperviewThatChangesSizeLaysItsTreeOutAgain) {
    auto bar = solvedView(host);
    auto inner = solvedView(bar);
    host->addConstraints({eq(bar, A::Width, host, A::Width, 1, 0),
                          eq(bar, A::Height, nullptr, A::NotAnAttribute, 1, 44),
                          eq(bar, A::Left, host, A::Left, 1, 0),
                          eq(bar, A::Top, host, A::Top, 1, 47)});
    bar->addConstraints(
        {eq(inner, A::Right, bar, A::Right, 1, -10), eq(inner, A::Width, bar, A::Width, 0.5, 0),
         eq(inner, A::Top, bar, A::Top, 1, 0), eq(inner, A::Height, bar, A::Height, 1, 0)});
    host->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), (Rect{{185, 0}, {195, 44}}));

    ScreenDriver::rotate(InterfaceOrientation::LandscapeLeft);  // window -> root view -> tree
    EXPECT_EQ(bar->frame(), (Rect{{0, 47}, {844, 44}}));
    EXPECT_EQ(inner->frame(), (Rect{{412, 0}, {422, 44}}));

    host->setFrame({{0, 0}, {100, 200}});
    EXPECT_EQ(inner->frame(), (Rect{{40, 0}, {50, 44}}));
}

TEST_F(LayoutTest, AddedConstraintsAreLaidOutByThePassOnTheMainRunLoop) {
    auto v = solvedView(host);
    host->addConstraints({eq(v, A::Width, nullptr, A::NotAnAttribute, 0, 10),
                          eq(v, A::Height, nullptr, A::NotAnAttribute, 0, 20),
                          eq(v, A::Left, host, A::Left, 1, 5), eq(v, A::Top, host, A::Top, 1, 6)});
    EXPECT_EQ(v->frame(), (Rect{}));  // nothing moves inside the call
    drain();
    EXPECT_EQ(v->frame(), (Rect{{5, 6}, {10, 20}}));
}

TEST_F(LayoutTest, WhatNoConstraintFixesKeepsItsFrameAndFixedViewsAreNeverMoved) {
    auto v = solvedView(host);
    v->setFrame({{3, 9}, {1, 1}});
    auto fixed = std::make_shared<View>(Rect{{7, 7}, {7, 7}});
    host->addSubview(fixed);
    host->addConstraints({eq(v, A::Width, host, A::Width, 1, 0),
                          eq(v, A::Right, host, A::Right, 1, 0),
                          eq(fixed, A::Width, nullptr, A::NotAnAttribute, 1, 99)});
    host->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (Rect{{0, 9}, {390, 1}}));  // no vertical constraint: y and height stay
    EXPECT_EQ(fixed->frame(), (Rect{{7, 7}, {7, 7}}));
}

TEST_F(LayoutTest, AContradictionIsLoggedAndTheLaterConstraintLoses) {
    LogCapture log;
    auto v = solvedView(host);
    host->addConstraints({eq(v, A::Width, nullptr, A::NotAnAttribute, 1, 100),
                          eq(v, A::Width, host, A::Width, 1, 0),  // 390: contradicts
                          eq(v, A::Width, nullptr, A::NotAnAttribute, 1, 100)});  // redundant
    host->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 100);
    int reports = 0;
    for (const auto& line : log.lines())
        reports += line.starts_with("Unable to simultaneously satisfy constraints");
    EXPECT_EQ(reports, 1);
}

TEST_F(LayoutTest, InvalidPairingsAreRefusedAtCreation) {
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    struct Case {
        std::shared_ptr<View> first;
        A attribute;
        LayoutRelation relation;
        std::shared_ptr<View> second;
        A toAttribute;
        double multiplier;
    };
    const Case refused[] = {
        {nullptr, A::Width, LayoutRelation::Equal, b, A::Width, 1},
        {a, A::Left, LayoutRelation::Equal, nullptr, A::NotAnAttribute, 1},  // position, constant
        {a, A::Left, LayoutRelation::Equal, b, A::Width, 1},                 // position vs size
        {a, A::Left, LayoutRelation::Equal, b, A::Top, 1},                   // other axis
        {a, A::Top, LayoutRelation::Equal, b, A::Top, 0},                    // position, x 0
        {a, A::Width, LayoutRelation::Equal, b, A::NotAnAttribute, 1},       // view, no attribute
        {a, A::Width, LayoutRelation::Equal, nullptr, A::Height, 1},         // attribute, no view
        {a, A::NotAnAttribute, LayoutRelation::Equal, b, A::Width, 1},
        {a, static_cast<A>(42), LayoutRelation::Equal, b, A::Width, 1},
        {a, A::Width, LayoutRelation::GreaterThanOrEqual, b, A::Width, 1},  // equalities only
        {a, A::Width, LayoutRelation::Equal, b, A::Width, std::nan("")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(
            LayoutConstraint::
                constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                    c.first, c.attribute, c.relation, c.second, c.toAttribute, c.multiplier, 0),
            nullptr);
    }
    // Width from height (the axes meet through sizes) and centre from edge are fine.
    EXPECT_NE(eq(a, A::Width, b, A::Height, 0.8, 0), nullptr);
    EXPECT_NE(eq(a, A::CenterX, b, A::Trailing, 1, 0), nullptr);
    host->addConstraint(nullptr);
    EXPECT_TRUE(host->constraints().empty());
}

TEST_F(LayoutTest, RemovingAViewTakesTheConstraintsThatNameItOrItsSubviewsFromAboveIt) {
    auto bar = solvedView(host);
    auto inner = solvedView(bar);
    auto other = solvedView(host);
    host->addConstraints({eq(bar, A::Width, host, A::Width, 1, 0),
                          eq(other, A::Top, inner, A::Bottom, 1, 0),
                          eq(other, A::Width, host, A::Width, 0.5, 0)});
    bar->addConstraint(eq(inner, A::Width, bar, A::Width, 1, 0));
    bar->removeFromSuperview();
    ASSERT_EQ(host->constraints().size(), 1u);
    EXPECT_EQ(host->constraints().front()->firstItem(), other);
    EXPECT_EQ(bar->constraints().size(), 1u);  // held inside the removed tree: kept
    EXPECT_EQ(bar->constraints().front()->holder(), bar.get());
}

TEST_F(LayoutTest, ConstraintsNamingGoneOrOutsideViewsTakeNoPart) {
    auto v = solvedView(host);
    auto stranger = std::make_shared<View>(Rect{{0, 0}, {999, 999}});  // in no tree
    {
        auto gone = std::make_shared<View>(Rect{{0, 0}, {500, 500}});
        host->addConstraint(eq(v, A::Width, gone, A::Width, 1, 0));
    }
    host->addConstraints({eq(v, A::Height, stranger, A::Height, 1, 0),
                          eq(v, A::Width, nullptr, A::NotAnAttribute, 1, 12),
                          eq(v, A::Height, nullptr, A::NotAnAttribute, 1, 34)});
    host->layoutIfNeeded();
    EXPECT_EQ(v->frame().size, (Size{12, 34}));
}

}  // namespace
