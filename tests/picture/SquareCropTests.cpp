// The square crop step's geometry: the default square (the same one a pick without a crop gets),
// where a moved square may go, and how large a picture is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/SquareCrop.h"

namespace {

using talvor::Rect;
using talvor::Size;
namespace SquareCrop = talvor::SquareCrop;

// Each case pairs a picture size with the square that centred must return for it.
struct Centred {
    Size picture;
    Rect square;
};

class SquareCropCentred : public ::testing::TestWithParam<Centred> {};

// The default square takes the picture's shorter side and splits the margin on the longer one.
TEST_P(SquareCropCentred, IsTheLargestSquareInTheMiddle) {
    EXPECT_EQ(SquareCrop::centred(GetParam().picture), GetParam().square);
}

// For 400 by 200 the side is 200 and x is (400 - 200) / 2 = 100. For 201 by 100 the margin of 101
// gives x = 50, so the halves round down. A picture with a zero or negative side gets the empty
// Rect.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SquareCropCentred,
    ::testing::Values(Centred{{400, 200}, {{100, 0}, {200, 200}}},
                      Centred{{200, 401}, {{0, 100}, {200, 200}}},  // odd margin: towards the top
                      Centred{{201, 100}, {{50, 0}, {100, 100}}},
                      Centred{{64, 64}, {{0, 0}, {64, 64}}}, Centred{{1, 1}, {{0, 0}, {1, 1}}},
                      Centred{{0, 10}, {}}, Centred{{10, -3}, {}}));

struct Move {
    const char* name;
    Size picture;
    double dx, dy;
    Rect square;  // from the picture's centred square
};

class SquareCropMoved : public ::testing::TestWithParam<Move> {};

// Besides the exact square, the square must stay whole and inside the picture, whatever the move.
TEST_P(SquareCropMoved, StaysWholeAndInsideThePicture) {
    const Move& m = GetParam();
    const Rect moved = SquareCrop::moved(SquareCrop::centred(m.picture), m.dx, m.dy, m.picture);
    EXPECT_EQ(moved, m.square);
    EXPECT_GE(moved.origin.x, 0);
    EXPECT_GE(moved.origin.y, 0);
    EXPECT_LE(moved.origin.x + moved.size.width, m.picture.width);
    EXPECT_LE(moved.origin.y + moved.size.height, m.picture.height);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// In Within, x moves from 100 by 37.6 to 138, so the origin is rounded to a whole pixel; in Down,
// 60.4 gives 160. A move along a side the square already fills (dy in 400 by 200, dx in 200 by
// 400) changes nothing. Edges clamp to 0 and to picture side minus square side. NaN leaves the
// square where it was.
INSTANTIATE_TEST_SUITE_P(
    Moves, SquareCropMoved,
    ::testing::Values(Move{"Within", {400, 200}, 37.6, 0, {{138, 0}, {200, 200}}},
                      Move{"PastTheRightEdge", {400, 200}, 1000, 0, {{200, 0}, {200, 200}}},
                      Move{"PastTheLeftEdge", {400, 200}, -1000, 0, {{0, 0}, {200, 200}}},
                      Move{"NoRoomAcross", {400, 200}, 0, 50, {{100, 0}, {200, 200}}},
                      Move{"Down", {200, 400}, 5, 60.4, {{0, 160}, {200, 200}}},
                      Move{"PastTheBottom", {200, 400}, 0, 999, {{0, 200}, {200, 200}}},
                      Move{"NotANumber", {400, 200}, kNaN, kNaN, {{100, 0}, {200, 200}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 300 square in a 200 by 100 picture has no room either way, so its old origin and the move are
// both dropped and its size is kept.
TEST(SquareCrop, ASquareLargerThanThePictureIsPinnedToTheTopLeft) {
    EXPECT_EQ(SquareCrop::moved({{5, 5}, {300, 300}}, 10, 10, {200, 100}),
              (Rect{{0, 0}, {300, 300}}));
}

TEST(SquareCrop, FitScaleKeepsTheShapeInsideTheBox) {
    EXPECT_DOUBLE_EQ(SquareCrop::fitScale({400, 200}, {480, 480}), 1.2);
    EXPECT_DOUBLE_EQ(SquareCrop::fitScale({4032, 3024}, {480, 480}), 480.0 / 4032);
    EXPECT_DOUBLE_EQ(SquareCrop::fitScale({100, 960}, {480, 480}), 0.5);
    EXPECT_EQ(SquareCrop::fitScale({0, 10}, {480, 480}), 0);
    EXPECT_EQ(SquareCrop::fitScale({10, 10}, {0, 480}), 0);
}

}  // namespace
