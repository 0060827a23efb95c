/*
 * Gives each controller a lazily loaded root view and runs the presentation chain. A controller
 * owns the one it presents through a shared_ptr and is linked back from it by a raw presenting_
 * pointer, which the destructor and dismissal clear. Presenting checks the refusals in order, sets
 * both links, calls didPresent and posts the completion to the main queue. Dismissing unwinds the
 * chain from its top down, calling didDismiss on each controller.
 */
#include "platform/ui/ViewController.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace talvor {

ViewController::ViewController() = default;

namespace {

// Transitions end at the next turn of the main loop, as an animation's completion would.
void afterTransition(std::function<void()> completion) {
    if (completion) DispatchQueue::main().async(std::move(completion));
}

void refuse(const char* why) {
    logLine(std::string("Attempt to present a view controller ") + why);
}

}  // namespace

ViewController::~ViewController() {
    // Cleared only while the view still names this controller, since it may since have been given
    // to another.
    if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    if (!view_) loadView();
    // An override of loadView that never calls setView leaves view_ empty; the default then
    // supplies a screen-sized view, so view() does not return null.
    if (!view_) ViewController::loadView();
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->viewController_ == this) view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->viewController_ = this;
}

void ViewController::loadView() {
    setView(std::make_shared<View>(Screen::mainScreen().bounds()));
}

Responder* ViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

bool ViewController::presentViewController_animated_completion(
    std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion) {
    if (!controller || controller.get() == this) {
        refuse("that is missing or is the presenter itself");
        return false;
    }
    if (presented_) {
        refuse("on a view controller which is already presenting");
        return false;
    }
    if (controller->presenting_) {
        refuse("which is already presented");
        return false;
    }
    // On screen: the view is in a window, or this controller is itself presented.
    if (!presenting_ && (!isViewLoaded() || !view_->window())) {
        refuse("on a view controller whose view is not in the window hierarchy");
        return false;
    }
    presented_ = std::move(controller);
    presented_->presenting_ = this;
    presented_->animated_ = animated_ = animated;
    // Runs after both links are set, so an override can read presentingViewController.
    presented_->didPresent();
    afterTransition(std::move(completion));
    return true;
}

bool ViewController::showDetailViewController_sender(std::shared_ptr<ViewController> controller,
                                                     Responder*) {
    // The sender is ignored; the presentation is always animated and has no completion.
    return presentViewController_animated_completion(std::move(controller), true);
}

void ViewController::dismissViewControllerAnimated_completion(bool animated,
                                                              std::function<void()> completion) {
    if (!presented_) {
        // With nothing presented, the presenter is asked to dismiss this controller.
        if (presenting_) {
            presenting_->dismissViewControllerAnimated_completion(animated, std::move(completion));
            return;
        }
        afterTransition(std::move(completion));
        return;
    }
    // Everything above goes with it, the top first.
    std::shared_ptr<ViewController> gone = std::move(presented_);
    presented_ = nullptr;
    gone->presenting_ = nullptr;
    // Example: A presents B, which presents C. A's dismissal makes C go first, then B's
    // didDismiss, then A's completion. The local `gone` keeps B alive throughout.
    if (gone->presented_) gone->dismissViewControllerAnimated_completion(animated, {});
    gone->animated_ = animated_ = animated;
    gone->didDismiss();
    afterTransition(std::move(completion));
}

}  // namespace talvor
