// The constraint solver. Each view whose frame is solved (one that does not translate its
// autoresizing mask) contributes four unknowns, its frame's x, y, width and height in its
// superview; every other view's frame is a constant. Every attribute is then a linear expression of
// the unknowns, evaluated in the coordinates of the view that holds the constraint, and each
// constraint one linear equation. The equations are reduced one by one (Gauss-Jordan): one that
// contradicts the earlier ones is dropped and logged, as the device breaks a constraint it cannot
// satisfy; unknowns that no equation fixes keep their current values.
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

namespace talvor {

namespace {

bool isSize(LayoutAttribute a) {
    return a == LayoutAttribute::Width || a == LayoutAttribute::Height;
}

bool isHorizontal(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Right:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::CenterX:
        case LayoutAttribute::Width:
            return true;
        default:
            return false;
    }
}

bool isKnown(LayoutAttribute a) {
    const int v = static_cast<int>(a);
    return v >= 1 && v <= 10;
}

// Guards of the solver; views live on the main thread, these on the thread that lays out.
thread_local int resizeDepth = 0;
thread_local bool solving = false;

// A linear expression over the unknowns: coefficients and a constant.
struct Linear {
    std::vector<double> a;
    double c = 0;

    explicit Linear(std::size_t n, double constant = 0) : a(n, 0.0), c(constant) {}
    static Linear unknown(std::size_t n, std::size_t index) {
        Linear l(n);
        l.a[index] = 1;
        return l;
    }
    Linear& add(const Linear& o, double k = 1) {
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] += k * o.a[i];
        c += k * o.c;
        return *this;
    }
};

struct Frame {
    Linear x, y, w, h;  // origin in the tree's root coordinates, and size
};

// Removes rounding noise of the elimination (35.2 stays 35.2), far below a pixel.
double snapped(double v) {
    const double r = std::round(v * 1e6) / 1e6;
    return r == 0 ? 0 : r;
}

void collect(View& view, std::vector<View*>& out) {
    out.push_back(&view);
    for (const auto& sub : view.subviews())
        collect(*sub, out);
}

bool isInSubtree(const View* view, const View* root) {
    for (const View* v = view; v; v = v->superview()) {
        if (v == root) return true;
    }
    return false;
}

View& rootOf(View& view) {
    View* v = &view;
    while (v->superview())
        v = v->superview();
    return *v;
}

}  // namespace

std::shared_ptr<LayoutConstraint>
LayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
    const std::shared_ptr<View>& item, LayoutAttribute attribute, LayoutRelation relation,
    const std::shared_ptr<View>& toItem, LayoutAttribute toAttribute, double multiplier,
    double constant) {
    if (!item || !isKnown(attribute) || relation != LayoutRelation::Equal) return nullptr;
    if (!std::isfinite(multiplier) || !std::isfinite(constant)) return nullptr;
    if (toItem) {
        if (!isKnown(toAttribute)) return nullptr;
        if (isSize(attribute) != isSize(toAttribute)) return nullptr;
        if (!isSize(attribute) && isHorizontal(attribute) != isHorizontal(toAttribute))
            return nullptr;
        if (!isSize(attribute) && multiplier == 0) return nullptr;
    } else {
        if (toAttribute != LayoutAttribute::NotAnAttribute || !isSize(attribute)) return nullptr;
    }
    std::shared_ptr<LayoutConstraint> c(new LayoutConstraint);
    c->first_ = item;
    c->second_ = toItem;
    c->hasSecond_ = toItem != nullptr;
    c->firstAttribute_ = attribute;
    c->secondAttribute_ = toAttribute;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void LayoutConstraint::setConstant(double constant) {
    if (!std::isfinite(constant)) return;
    constant_ = constant;
    if (holder_) holder_->setNeedsLayout();
}

// View's constraint operations.

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    translatesMask_ = translates;
    setNeedsLayout();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    if (!constraint) return;
    if (constraint->holder_ && constraint->holder_ != this)
        constraint->holder_->removeConstraint(constraint.get());
    if (constraint->holder_ == this) return;
    constraint->holder_ = this;
    constraints_.push_back(std::move(constraint));
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    auto it = std::find_if(constraints_.begin(), constraints_.end(),
                           [constraint](const auto& c) { return c.get() == constraint; });
    if (it == constraints_.end()) return;
    (*it)->holder_ = nullptr;
    constraints_.erase(it);
    setNeedsLayout();
}

void View::setNeedsLayout() {
    LayoutEngine::scheduleLayoutPass();
}

void View::layoutIfNeeded() {
    LayoutEngine::layoutTree(*this);
}

// The engine.

void LayoutEngine::scheduleLayoutPass() {
    thread_local bool scheduled = false;
    if (scheduled || !RunLoop::isMainThread()) return;
    scheduled = true;
    RunLoop::main().perform([] {
        scheduled = false;
        for (Window* window : Window::allWindows())
            layoutTree(*window);
    });
}

void LayoutEngine::sizeChanged(View& view) {
    ++resizeDepth;
    view.layoutFillingSubviews();
    --resizeDepth;
    if (resizeDepth == 0 && !solving) layoutTree(view);
}

void LayoutEngine::willLeaveSuperview(View& view) {
    for (View* above = view.superview_; above; above = above->superview_) {
        auto& list = above->constraints_;
        for (auto it = list.begin(); it != list.end();) {
            const auto first = (*it)->first_.lock();
            const auto second = (*it)->second_.lock();
            if (isInSubtree(first.get(), &view) || isInSubtree(second.get(), &view)) {
                (*it)->holder_ = nullptr;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void LayoutEngine::layoutTree(View& start) {
    // A fixed view that fills a solved superview follows it when the frames are applied; what
    // hangs from it is then solved again with its new size.
    for (int round = 0; round < 4 && solveOnce(rootOf(start)); ++round) {
    }
}

bool LayoutEngine::solveOnce(View& root) {
    if (solving) return false;
    std::vector<View*> views;
    collect(root, views);

    // The constraints that can take part: both views alive and inside the holder's subtree.
    struct Use {
        View* holder;
        std::shared_ptr<View> first, second;
        const LayoutConstraint* c;
    };
    std::vector<Use> uses;
    for (View* holder : views) {
        for (const auto& c : holder->constraints_) {
            auto first = c->first_.lock();
            auto second = c->second_.lock();
            if (!first || (c->hasSecond_ && !second)) continue;
            if (!isInSubtree(first.get(), holder) || (second && !isInSubtree(second.get(), holder)))
                continue;
            uses.push_back({holder, std::move(first), std::move(second), c.get()});
        }
    }
    if (uses.empty()) return false;

    // Unknowns: four per solved view, in tree order.
    std::unordered_map<const View*, std::size_t> base;
    std::vector<View*> solved;
    for (View* v : views) {
        if (v != &root && !v->translatesMask_) {
            base[v] = solved.size() * 4;
            solved.push_back(v);
        }
    }
    const std::size_t n = solved.size() * 4;
    if (n == 0) return false;

    std::unordered_map<const View*, Frame> frames;
    for (View* v : views) {
        const Rect f = v->frame_;
        Frame fr{Linear(n), Linear(n), Linear(n, f.size.width), Linear(n, f.size.height)};
        const Frame* parent = v->superview_ && v != &root ? &frames.at(v->superview_) : nullptr;
        if (parent) {
            fr.x = parent->x;
            fr.y = parent->y;
        }
        if (auto it = base.find(v); it != base.end()) {
            fr.x.add(Linear::unknown(n, it->second + 0));
            fr.y.add(Linear::unknown(n, it->second + 1));
            fr.w = Linear::unknown(n, it->second + 2);
            fr.h = Linear::unknown(n, it->second + 3);
        } else if (parent) {
            fr.x.c += f.origin.x;
            fr.y.c += f.origin.y;
        }
        frames.emplace(v, std::move(fr));
    }

    auto attributeOf = [&](const View* view, LayoutAttribute a, const View* holder) {
        const Frame& f = frames.at(view);
        const Frame& h = frames.at(holder);
        Linear e(n);
        switch (a) {
            case LayoutAttribute::Width:
                return f.w;
            case LayoutAttribute::Height:
                return f.h;
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading:
                e.add(f.x).add(h.x, -1);
                break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
                e.add(f.x).add(f.w).add(h.x, -1);
                break;
            case LayoutAttribute::CenterX:
                e.add(f.x).add(f.w, 0.5).add(h.x, -1);
                break;
            case LayoutAttribute::Top:
                e.add(f.y).add(h.y, -1);
                break;
            case LayoutAttribute::Bottom:
                e.add(f.y).add(f.h).add(h.y, -1);
                break;
            case LayoutAttribute::CenterY:
                e.add(f.y).add(f.h, 0.5).add(h.y, -1);
                break;
            case LayoutAttribute::NotAnAttribute:
                break;
        }
        return e;
    };

    // Rows in reduced form: pivot column and the row (coefficients, right-hand side in .c).
    std::vector<std::pair<std::size_t, Linear>> rows;
    for (const Use& u : uses) {
        // first - multiplier * second - constant = 0, as sum(a x) = rhs.
        Linear row = attributeOf(u.first.get(), u.c->firstAttribute_, u.holder);
        if (u.second)
            row.add(attributeOf(u.second.get(), u.c->secondAttribute_, u.holder),
                    -u.c->multiplier_);
        row.c = u.c->constant_ - row.c;
        for (const auto& [pivot, r] : rows) {
            const double k = row.a[pivot];
            if (k != 0) row.add(r, -k);
        }
        std::size_t pivot = n;
        double best = 1e-9;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(row.a[i]) > best) {
                best = std::abs(row.a[i]);
                pivot = i;
            }
        }
        if (pivot == n) {
            if (std::abs(row.c) > 1e-6) {
                logLine("Unable to simultaneously satisfy constraints: dropped one of attribute " +
                        std::to_string(static_cast<int>(u.c->firstAttribute_)) + " = " +
                        std::to_string(u.c->multiplier_) + " x attribute " +
                        std::to_string(static_cast<int>(u.c->secondAttribute_)) + " + " +
                        std::to_string(u.c->constant_));
            }
            continue;  // contradicts the earlier equations, or adds nothing to them
        }
        const double p = row.a[pivot];
        for (auto& v : row.a)
            v /= p;
        row.c /= p;
        row.a[pivot] = 1;
        for (auto& [other, r] : rows) {
            const double k = r.a[pivot];
            if (k != 0) r.add(row, -k);
        }
        rows.emplace_back(pivot, std::move(row));
    }

    // Free unknowns keep the current frames; the pivots follow from them.
    std::vector<double> value(n);
    std::vector<bool> isPivot(n, false);
    for (const auto& [pivot, r] : rows)
        isPivot[pivot] = true;
    for (std::size_t i = 0; i < solved.size(); ++i) {
        const Rect f = solved[i]->frame_;
        const double current[4] = {f.origin.x, f.origin.y, f.size.width, f.size.height};
        for (std::size_t k = 0; k < 4; ++k)
            value[i * 4 + k] = current[k];
    }
    for (const auto& [pivot, r] : rows) {
        double v = r.c;
        for (std::size_t j = 0; j < n; ++j) {
            if (j != pivot && !isPivot[j]) v -= r.a[j] * value[j];
        }
        value[pivot] = v;
    }

    std::vector<std::pair<View*, Size>> followers;
    for (View* v : views) {
        if (v->translatesMask_ && v->fillsSuperview_ && v->superview_ &&
            base.contains(v->superview_))
            followers.emplace_back(v, v->frame_.size);
    }
    {
        struct Solving {
            Solving() { solving = true; }
            ~Solving() { solving = false; }
        } guard;
        for (std::size_t i = 0; i < solved.size(); ++i) {
            const double* v = &value[i * 4];
            solved[i]->applyFrame({{snapped(v[0]), snapped(v[1])}, {snapped(v[2]), snapped(v[3])}});
        }
    }
    for (const auto& [view, size] : followers) {
        if (view->frame_.size != size) return true;
    }
    return false;
}

}  // namespace talvor
