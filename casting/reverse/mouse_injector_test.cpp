#include "casting/reverse/mouse_injector.h"

#include <gtest/gtest.h>

#include <climits>

#include "casting/base/testing/log_capture.h"
#include "casting/reverse/testing/recording_desktop.h"

namespace {

using namespace Control;
namespace flags = platform::mouse_flags;
constexpr uint32_t kAbsolute = flags::Absolute | flags::VirtualDesk;

struct PlacementCase {
  const char* name;
  platform::VirtualDesktop desktop;
  MouseEvent event;
  int absX, absY;
  bool clamped;
};

MouseEvent At(int x, int y, int view_w, int view_h, int screen_w, int screen_h, int screen) {
  MouseEvent event;
  event.x = x;
  event.y = y;
  event.viewWidth = view_w;
  event.viewHeight = view_h;
  event.screenWidth = screen_w;
  event.screenHeight = screen_h;
  event.screen = screen;
  return event;
}

TEST(PlacePointer, MapsTheViewOntoTheVirtualDesktop) {
  const platform::VirtualDesktop one{0, 0, 1920, 1080};
  const platform::VirtualDesktop two{0, 0, 3840, 1080};
  const PlacementCase cases[] = {
      {"centre, view as screen", one, At(960, 540, 1920, 1080, 1920, 1080, 0), 32784, 32797, false},
      {"centre, smaller view", one, At(640, 360, 1280, 720, 1920, 1080, 0), 32784, 32797, false},
      {"bottom-right pixel", one, At(1919, 1079, 1920, 1080, 1920, 1080, 0), 65535, 65535, false},
      {"right monitor, left edge", two, At(0, 0, 1920, 1080, 1920, 1080, 1), 32776, 0, false},
      {"right monitor, right edge", two, At(1919, 0, 1920, 1080, 1920, 1080, 1), 65535, 0, false},
      {"first monitor of two", two, At(1919, 1079, 1920, 1080, 1920, 1080, 0), 32758, 65535, false},
      {"far right is pulled to the edge", one, At(2000000000, 540, 1920, 1080, 1920, 1080, 0), 65535, 32797, true},
      {"far left is pulled to the edge", one, At(INT_MIN, INT_MIN, 1920, 1080, 1920, 1080, 0), 0, 0, true},
      {"huge screen scale is pulled to the edge", one, At(1, 1, 1, 1, INT_MAX, INT_MAX, 0), 65535, 65535, true},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PointerPlacement> placement = PlacePointer(c.event, c.desktop);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->absX, c.absX);
    EXPECT_EQ(placement->absY, c.absY);
    EXPECT_EQ(placement->clamped, c.clamped);
  }
}

TEST(PlacePointer, ScaleAndOffsetFollowTheCastScreen) {
  std::optional<PointerPlacement> smaller = PlacePointer(At(640, 360, 1280, 720, 1920, 1080, 0), {0, 0, 1920, 1080});
  ASSERT_TRUE(smaller.has_value());
  EXPECT_DOUBLE_EQ(smaller->scaleX, 1.5);
  std::optional<PointerPlacement> right = PlacePointer(At(0, 0, 1920, 1080, 1920, 1080, 1), {0, 0, 3840, 1080});
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->offsetX, -1920);
}

TEST(PlacePointer, NoFiniteScaleGivesNoPlacement) {
  EXPECT_FALSE(PlacePointer(At(1, 1, 0, 1080, 1920, 1080, 0), {0, 0, 1920, 1080}));
  EXPECT_FALSE(PlacePointer(At(1, 1, 1920, -5, 1920, 1080, 0), {0, 0, 1920, 1080}));
  EXPECT_FALSE(PlacePointer(At(1, 1, 1920, 1080, 1920, 1080, 0), {0, 0, 1, 1080}));
}

class MouseInjectorTest : public ::testing::Test {
 protected:
  void SetUp() override { ovra::LogCapture::instance().clear(); }
  MouseEvent Press(int buttons, int x = 960, int y = 540) {
    MouseEvent event = At(x, y, 1920, 1080, 1920, 1080, 0);
    event.buttons = buttons;
    return event;
  }
};

TEST_F(MouseInjectorTest, MoveFlagOnlyWhenThePositionChanges) {
  RecordingDesktop desktop;
  MouseInjector injector(desktop);
  injector.injectPointerEvent(Press(mouse_buttons::LeftDown));
  injector.injectPointerEvent(Press(mouse_buttons::LeftDown));
  injector.injectPointerEvent(Press(mouse_buttons::LeftUp, 961));
  std::vector<platform::MouseInput> sent = desktop.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].flags, kAbsolute | flags::Move | flags::LeftDown);
  EXPECT_EQ(sent[1].flags, kAbsolute | flags::LeftDown);
  EXPECT_EQ(sent[2].flags, kAbsolute | flags::Move | flags::LeftUp);
  EXPECT_EQ(sent[0].dx, 32784);
  EXPECT_EQ(sent[0].dy, 32797);
  EXPECT_EQ(sent[0].wheel, 0);
}

TEST_F(MouseInjectorTest, ButtonsFollowTheSwapSetting) {
  struct Case {
    int buttons;
    bool swapped;
    uint32_t flags;
  };
  const Case cases[] = {
      {mouse_buttons::LeftDown, false, flags::LeftDown},   {mouse_buttons::LeftDown, true, flags::RightDown},
      {mouse_buttons::LeftUp, true, flags::RightUp},       {mouse_buttons::RightDown, true, flags::LeftDown},
      {mouse_buttons::RightUp, false, flags::RightUp},     {mouse_buttons::RightUp, true, flags::LeftUp},
      {mouse_buttons::MiddleDown, true, flags::MiddleDown}, {mouse_buttons::MiddleUp, true, flags::MiddleUp},
      {mouse_buttons::Move, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " swapped " << c.swapped);
    RecordingDesktop desktop({0, 0, 1920, 1080}, c.swapped);
    MouseInjector injector(desktop);
    injector.injectPointerEvent(Press(c.buttons));
    ASSERT_EQ(desktop.sent().size(), 1u);
    // Right-button events carry no wheel step: a right click does not scroll.
    EXPECT_EQ(desktop.sent()[0].flags, kAbsolute | flags::Move | c.flags);
    EXPECT_EQ(desktop.sent()[0].wheel, 0);
  }
}

TEST_F(MouseInjectorTest, WheelStepsAtTheLastPosition) {
  struct Case {
    int notches;
    int wheel;
  };
  const Case cases[] = {{3, 360}, {-3, -360}, {1, 120}, {0, -0}, {INT_MIN, -120 * kMaxWheelNotches},
                        {INT_MAX, 120 * kMaxWheelNotches}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notches);
    RecordingDesktop desktop;
    MouseInjector injector(desktop);
    injector.injectPointerEvent(Press(0, 100, 200));
    MouseEvent wheel = Press(c.notches > 0 ? mouse_buttons::RightDown : mouse_buttons::RightUp, c.notches, 0);
    injector.injectScollEvent(wheel);
    std::vector<platform::MouseInput> sent = desktop.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].flags, kAbsolute | flags::Wheel);
    EXPECT_EQ(sent[1].wheel, c.wheel);
    EXPECT_EQ(sent[1].dx, sent[0].dx);
    EXPECT_EQ(sent[1].dy, sent[0].dy);
  }
}

TEST_F(MouseInjectorTest, InputIsBlockedOnlyAroundEachInjection) {
  RecordingDesktop desktop;
  MouseInjector injector(desktop);
  injector.injectPointerEvent(Press(mouse_buttons::LeftDown));
  injector.injectScollEvent(Press(mouse_buttons::RightDown, 1));
  EXPECT_EQ(desktop.blockedWhileSent(), (std::vector<bool>{true, true}));
  EXPECT_FALSE(desktop.blocked());
}

TEST_F(MouseInjectorTest, UnplaceableEventIsDroppedWithALogLine) {
  RecordingDesktop desktop;
  MouseInjector injector(desktop);
  MouseEvent event = Press(mouse_buttons::LeftDown);
  event.viewWidth = 0;
  injector.injectPointerEvent(event);
  EXPECT_TRUE(desktop.sent().empty());
  EXPECT_FALSE(desktop.blocked());
  EXPECT_EQ(ovra::LogCapture::instance().countContaining("mouse event dropped"), 1u) << ovra::LogCapture::instance().dump();
}

class NoDisplay : public RecordingDesktop {
 public:
  bool Available() const override { return false; }
};

TEST_F(MouseInjectorTest, WithoutADisplayNothingIsSent) {
  NoDisplay desktop;
  MouseInjector injector(desktop);
  injector.injectPointerEvent(Press(mouse_buttons::LeftDown));
  injector.injectScollEvent(Press(mouse_buttons::RightDown, 2));
  EXPECT_TRUE(desktop.sent().empty());
  EXPECT_EQ(ovra::LogCapture::instance().count(2, "no display reachable, mouse event dropped"), 2u)
      << ovra::LogCapture::instance().dump();
}

}  // namespace
