// Widgets over a world drawn by the overlay renderer in the 64×64 test window,
// fed with synthetic events through the event manager's frame list.

#include <corvale/core/application_globals.h>
#include <corvale/core/event.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/world.h>
#include <corvale/render/hud.h>
#include <corvale/text/fontmanager.h>
#include <corvale/graphics/texture.h>
#include <corvale/ui/console.h>
#include <corvale/ui/gizmo.h>
#include <corvale/ui/mediaview.h>
#include <corvale/ui/label.h>
#include <corvale/ui/textview.h>
#include <corvale/ui/uimanager.h>
#include <corvale/ui/widget.h>
#include <corvale/ui/window.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/freetype.h"
#include "support/gl_context.h"
#include "support/textpixels.h"

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::FramePixels;
using testsupport::GlContext;

// An event host with nothing behind it: the tests feed events with addEvent.
struct NoWindow : EventManagerHost {};

// What a scene gives its widgets, and the overlay renderer that draws its world.
class UiScene final : public UIHost, public RenderHost {
public:
    // Builds the event manager, a world shown by a HUD renderer that clears before its overlay
    // pass, and a 12-pixel font manager on the shared FreeType library. All of them are owned by
    // root.
    UiScene() {
        events = new EventManager(eventHost, nullptr, &root);
        sceneWorld = new World(&root);
        renderer = new HUDRenderer(this, &root);
        renderer->passHUD->clear = true;
        renderer->showWorld(sceneWorld, nullptr);
        FontSettings settings;
        settings.library = testsupport::freeTypeLibrary();
        settings.size = 12;
        fonts = new FontManager(settings, &root);
    }

    EventManager* eventManager() override { return events; }
    EventManager* eventManager() const override { return events; }
    World* world() override { return sceneWorld; }
    Material* addMaterial() override { return new Material(&root); }
    // HUD entities go on the foreground layer of the scene's world. A null parent leaves the
    // entity unparented.
    Entity* addHUDEntity(Entity* parent) override {
        auto* entity = new Entity(sceneWorld);
        entity->layer = Entity::foregroundLayer;
        if (parent != nullptr) entity->setParent(parent);
        return entity;
    }
    FontManager* fontManager() override { return fonts; }
    float pixelRatio() override { return ratio; }
    float pixelRatio() const override { return ratio; }
    // Both the signed and the unsigned overloads give the fixed test context's size.
    int windowWidth() override { return GlContext::width; }
    int windowHeight() override { return GlContext::height; }
    std::uint32_t windowWidth() const override { return GlContext::width; }
    std::uint32_t windowHeight() const override { return GlContext::height; }
    // Every request is recorded, so tests can check which cursors were set and in what order.
    void setSystemCursor(std::int32_t cursor) override { cursors.push_back(cursor); }

    ostrel::Owner root{nullptr};
    NoWindow eventHost;
    EventManager* events = nullptr;
    World* sceneWorld = nullptr;
    HUDRenderer* renderer = nullptr;
    FontManager* fonts = nullptr;
    // The pixel ratio the widgets read; a test may change it before the first update.
    float ratio = 1.0f;
    std::vector<std::int32_t> cursors;
};

class UiGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // Without a GL context the base setup fails fatally, and nothing else is built.
        if (HasFatalFailure()) return;
        // The global VFS is set before any UI object exists and is cleared only after the scene is
        // destroyed.
        application::setGlobalVFS(&vfs_);
        scene_ = std::make_unique<UiScene>();
        // The UI manager is owned by the scene's root and dies with it.
        ui_ = new UIManager(scene_.get(), &scene_->root);
    }
    void TearDown() override {
        // Destroying the scene releases everything its root owns, ui_ included.
        scene_.reset();
        application::setGlobalVFS(nullptr);
        GlTest::TearDown();
    }

    // A root widget with an opaque background of its own colour.
    template <class W = UIWidget>
    W* addWidget(int x, int y, int width, int height, Color4f background, UIWidget* parent = nullptr) {
        auto* widget = new W(ui_, parent);
        widget->setX(x);
        widget->setY(y);
        widget->width = width;
        widget->height = height;
        widget->backgroundColor = background;
        // The focused colour is the same, so focusing never changes the pixels a test expects.
        widget->focusedBackgroundColor = background;
        return widget;
    }

    void moveMouse(int x, int y) {
        // The mouse position is set directly on the event manager; no motion event is sent.
        scene_->events->mouseX = x;
        scene_->events->mouseY = y;
    }
    void send(EventType type, int value = 0) {
        Event e;
        e.type = type;
        // Every field takes the value, so one helper serves keys, buttons, text input and the
        // wheel.
        e.key = value;
        e.button = value;
        e.unicode = static_cast<char32_t>(value);
        e.wheelY = value;
        scene_->events->addEvent(e);
    }
    // One update of the widgets with the events sent since the last one.
    void update(double elapsed = 0.0) {
        // The second time field is the elapsed time, which the caret blink reads. The step is
        // always one sixtieth.
        ui_->update(Time{1.0 / 60.0, elapsed});
        // Marks the queued events as consumed, so each is handled by exactly one update.
        scene_->events->numEvents = 0;
        // Refreshes every entity's transform, so positions and absolute transforms reflect this
        // update before hit tests or drawing.
        scene_->sceneWorld->forEach([](Entity& e) {
            e.updateTransformation();
            return 0;
        });
    }
    FramePixels draw() {
        // The renderer is updated and drawn apart from the widgets, then the frame is read back.
        scene_->renderer->update(Time{1.0 / 60.0, 0.0});
        scene_->renderer->render();
        return FramePixels::read();
    }

    VirtualFileSystem vfs_;
    std::unique_ptr<UiScene> scene_;
    UIManager* ui_ = nullptr;
};

const Color4f red{1, 0, 0, 1};
const Color4f green{0, 1, 0, 1};

TEST_F(UiGlTest, TheMouseHitsHalfOpenRectanglesAndOnlyTheTopmostWidget) {
    moveMouse(10, 20);
    struct Case {
        float x, y, w, h;
        bool in;
    };
    // Rectangles are half-open: (10, 20) must satisfy x ≤ 10 < x + w and y ≤ 20 < y + h. So {5,
    // 15, 5, 10} stops at x 9 and misses, and {5, 15, 6, 6} reaches x 10 and y 20 and hits.
    // Likewise {0, 0, 10, 20} misses and {0, 0, 11, 21} hits.
    const Case cases[] = {{10, 20, 1, 1, true},  {9, 19, 2, 2, true}, {11, 20, 5, 5, false},
                          {5, 15, 5, 10, false}, {5, 15, 6, 6, true}, {10, 21, 1, 1, false},
                          {0, 0, 10, 20, false}, {0, 0, 11, 21, true}};
    for (const Case& c : cases) EXPECT_EQ(ui_->mouseInRect(c.x, c.y, c.w, c.h), c.in) << c.x << "," << c.y;

    UIWidget* below = addWidget(0, 0, 40, 40, red);
    UIWidget* above = addWidget(20, 20, 40, 40, green);
    update();
    moveMouse(30, 30);
    // Both rectangles contain (30, 30), and the widget added later is topmost.
    EXPECT_TRUE(ui_->isTopmostUnderMouse(above));
    EXPECT_FALSE(ui_->isTopmostUnderMouse(below));
    // The entity test ignores stacking: the covered widget's background still reports the mouse.
    EXPECT_TRUE(ui_->mouseOverEntity(below->background));
    moveMouse(10, 10);
    EXPECT_TRUE(below->mouseOver());
    EXPECT_FALSE(above->mouseOver());
}

TEST_F(UiGlTest, FocusBringsAWidgetAndItsEntitiesToTheTop) {
    UIWidget* first = addWidget(0, 0, 40, 40, red);
    UIWidget* second = addWidget(20, 20, 40, 40, green);
    UIWidget* child = addWidget(2, 2, 10, 10, Color4f(0, 0, 1, 1), first);
    update();
    // Before any focus, the later, green widget covers the overlap.
    EXPECT_EQ(draw().at(30, 30), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));

    second->focus();
    first->focus();  // clears the others, focuses the children
    EXPECT_TRUE(first->focused);
    EXPECT_TRUE(child->focused);
    EXPECT_FALSE(second->focused);
    // The focused widget moves to the end of the list, where it is drawn over the others and found
    // first under the mouse.
    EXPECT_EQ(ui_->widgets[ui_->widgets.length() - 1], first);
    update();
    EXPECT_TRUE(ui_->anyFocused);
    moveMouse(30, 30);
    EXPECT_TRUE(ui_->isTopmostUnderMouse(first));
    const FramePixels frame = draw();
    EXPECT_EQ(frame.at(30, 30), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(frame.at(22, 22), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(frame.at(5, 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));  // the child with its parent
    // Outside the first widget the green one still shows.
    EXPECT_EQ(frame.at(50, 50), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(UiGlTest, RootWidgetsSitOnWholeDevicePixelsAndFillTheirParents) {
    scene_->ratio = 1.5f;
    UIWidget* at10 = addWidget(10, 0, 10, 10, red);
    UIWidget* at11 = addWidget(11, 4, 10, 10, red);
    UIWidget* filling = addWidget(3, 3, 1, 1, red, at10);
    filling->fillParent = true;
    UIWidget* window = addWidget(0, 0, 1, 1, red);
    window->fillParent = true;
    update();
    // With ratio 1.5, x 10 maps to 15 device pixels. x 11 would be 16.5 and lands on 17, and y 4
    // gives 6.
    EXPECT_EQ(at10->entity->position, Vector3f(15.0f, 0.0f, 0.0f));
    EXPECT_EQ(at11->entity->position, Vector3f(17.0f, 6.0f, 0.0f));
    EXPECT_EQ(at10->entity->scale, Vector3f(1.5f, 1.5f, 1.0f));
    EXPECT_EQ(filling->entity->position, Vector3f(3.0f, 3.0f, 0.0f));  // in its parent's pixels
    // The filling child takes its parent's 10-pixel width, in the parent's own pixels.
    EXPECT_EQ(filling->width, 10);
    // A root widget that fills its parent fills the window.
    EXPECT_EQ(window->width, GlContext::width);
    EXPECT_EQ(window->height, GlContext::height);
    // Parent x 10 plus child x 3.
    EXPECT_EQ(filling->absoluteX(), 13);
}

// A widget deleted before its children: they have no parent widget from then
// on (a child that fills its parent fills the window), and nothing reads the
// deleted one.
TEST_F(UiGlTest, AWidgetDeletedBeforeItsChildrenLeavesThemWithoutAParent) {
    UIWidget* frame = addWidget(10, 10, 20, 20, red);
    UIWidget* filling = addWidget(3, 3, 1, 1, green, frame);
    filling->fillParent = true;
    UIWidget* grandchild = addWidget(2, 2, 1, 1, green, filling);
    update();
    // 10 + 3 + 2.
    EXPECT_EQ(grandchild->absoluteX(), 15);
    ui_->deleteOwnedObject(frame);
    update();
    EXPECT_EQ(filling->parent, nullptr);
    EXPECT_EQ(filling->width, GlContext::width);
    EXPECT_EQ(grandchild->parent, filling);
    // With no parent, the filling widget sits at 3, so the grandchild is at 3 + 2.
    EXPECT_EQ(grandchild->absoluteX(), 5);
    EXPECT_FALSE(grandchild->isDescendantOf(frame));
}

TEST_F(UiGlTest, TheFirstCursorRequestWinsUnlessTheCursorIsLocked) {
    UIWidget* a = addWidget(0, 0, 10, 10, red);
    UIWidget* b = addWidget(0, 0, 10, 10, red);
    // In the first update b requests a cursor and a requests none, so b's is set.
    b->cursorRequest = cursorSizeWE;
    update();
    // a comes first in the list, so its request wins over b's.
    a->cursorRequest = cursorSizeNS;
    update();
    update();  // unchanged: not set again
    EXPECT_EQ(scene_->cursors, (std::vector<std::int32_t>{cursorSizeWE, cursorSizeNS}));
    // While the cursor is locked, requests are ignored and the locked cursor stays.
    ui_->lockCursor(cursorSizeAll);
    a->cursorRequest = 0;
    update();
    EXPECT_EQ(scene_->cursors.back(), cursorSizeAll);
    EXPECT_EQ(ui_->cursor, cursorSizeAll);
    // Unlocking sets the arrow, then the next update applies b's standing request again.
    ui_->unlockCursor(cursorArrow);
    update();
    EXPECT_EQ(scene_->cursors, (std::vector<std::int32_t>{cursorSizeWE, cursorSizeNS, cursorSizeAll,
                                                          cursorArrow, cursorSizeWE}));
}

TEST_F(UiGlTest, AWindowIsDraggedByItsTitleAndResizedNoSmallerThanItsMinimum) {
    auto* window = addWidget<Window>(5, 5, 120, 110, red);
    // A window makes a second widget for its content.
    ASSERT_EQ(ui_->widgets.length(), 2u);  // with its content
    update();
    moveMouse(20, 10);  // on the title bar
    update();
    EXPECT_TRUE(window->hovered);
    send(EventType::MouseButtonDown, 1);
    update();
    EXPECT_TRUE(window->focused);
    // Pressing on the title focuses the window and starts a drag with the move cursor.
    EXPECT_TRUE(window->dragging);
    EXPECT_EQ(scene_->cursors.back(), cursorSizeAll);
    moveMouse(27, 13);
    update();
    // The drag moves the window by the mouse's offset of 7 and 3 from its position at 5, 5.
    EXPECT_EQ(window->x(), 12);
    EXPECT_EQ(window->y(), 8);
    send(EventType::MouseButtonUp, 1);
    update();
    EXPECT_FALSE(window->dragging);
    EXPECT_EQ(scene_->cursors.back(), cursorArrow);

    // The bottom-right corner: both ways, never below 100 × 100.
    moveMouse(12 + 115, 8 + 105);
    update();
    // The point is 5 pixels inside both the right and the bottom edge of the 120 × 110 window, so
    // the diagonal resize cursor is requested.
    EXPECT_EQ(window->cursorRequest, cursorSizeNWSE);
    send(EventType::MouseButtonDown, 1);
    update();
    EXPECT_TRUE(window->resizingX && window->resizingY);
    moveMouse(12 + 115 - 50, 8 + 105 + 3);
    update();
    // A width of 120 − 50 = 70 is raised to the minimum of 100. The height of 110 + 3 = 113 needs
    // no clamp.
    EXPECT_EQ(window->width, 100);
    EXPECT_EQ(window->height, 113);
    // The content follows the resize, filling the height below the title bar.
    EXPECT_EQ(window->content->height, 113 - window->titleHeight);
    EXPECT_EQ(window->content->absoluteY(), 8 + window->titleHeight);
    send(EventType::MouseButtonUp, 1);
    update();
    EXPECT_FALSE(window->resizingX || window->resizingY);
}

class RecordingConsole : public Console {
public:
    using Console::Console;
    // Records each submitted command instead of running it.
    void onCommand(std::string_view command) override { commands.emplace_back(command); }
    std::vector<std::string> commands;
};

TEST_F(UiGlTest, AConsoleEditsItsLineFromKeysAndTextInput) {
    auto* console = addWidget<RecordingConsole>(0, 0, 60, 30, red);
    update();
    // Not focused: text input is ignored.
    send(EventType::TextInput, 'x');
    update();
    EXPECT_TRUE(console->line.empty());
    moveMouse(5, 5);
    send(EventType::MouseButtonDown, 1);
    update();
    ASSERT_TRUE(console->focused);

    struct Step {
        EventType type;
        int value;
        const char32_t* line;
        std::size_t caret;
    };
    // Keys on an empty line change nothing. Text is inserted at the caret, and Left and Right move
    // the caret, stopping at 0 and at the line's length. Backspace deletes the code point before
    // the caret.
    const Step steps[] = {
        {EventType::KeyDown, scancodeReturn, U"", 0},  // an empty line ignores the keys
        {EventType::KeyDown, scancodeBackspace, U"", 0},
        {EventType::KeyDown, scancodeLeft, U"", 0},
        {EventType::TextInput, 'a', U"a", 1},
        {EventType::TextInput, 'c', U"ac", 2},
        {EventType::KeyDown, scancodeLeft, U"ac", 1},
        {EventType::TextInput, 0xE9, U"a\u00e9c", 2},
        {EventType::KeyDown, scancodeLeft, U"a\u00e9c", 1},
        {EventType::KeyDown, scancodeLeft, U"a\u00e9c", 0},
        {EventType::KeyDown, scancodeLeft, U"a\u00e9c", 0},
        {EventType::KeyDown, scancodeBackspace, U"a\u00e9c", 0},  // nothing before the caret
        {EventType::KeyDown, scancodeRight, U"a\u00e9c", 1},
        {EventType::KeyDown, scancodeBackspace, U"\u00e9c", 0},
        {EventType::KeyDown, scancodeRight, U"\u00e9c", 1},
        {EventType::KeyDown, scancodeRight, U"\u00e9c", 2},
        {EventType::KeyDown, scancodeRight, U"\u00e9c", 2},
    };
    for (const Step& s : steps) {
        send(s.type, s.value);
        update();
        EXPECT_EQ(console->line.codes(), s.line) << s.value;
        EXPECT_EQ(console->line.caret(), s.caret) << s.value;
    }
    // The widget's text mirrors the edited line.
    EXPECT_EQ(console->text,
              "\xc3\xa9"
              "c");
    send(EventType::KeyDown, scancodeReturn);
    update();
    EXPECT_EQ(console->commands, std::vector<std::string>{"\xc3\xa9"
                                                          "c"});
    // Submitting passes the text to onCommand and empties the line.
    EXPECT_TRUE(console->line.empty());

    // The caret blinks: shown in the first half of each second.
    update(3.25);
    // At 3.25 s the fraction 0.25 falls in the first half of the second.
    EXPECT_TRUE(console->caret->visible);
    update(3.75);
    EXPECT_FALSE(console->caret->visible);
}

// Counts its updates and the keys it is handed.
class KeyCounter : public UIWidget {
public:
    using UIWidget::UIWidget;
    // Counts each update before the base class handles it.
    void update(Time t) override {
        ++updates;
        UIWidget::update(t);
    }
    // Records every key it is handed, whether it is focused or not.
    void onKeyDown(int key) override { keys.push_back(key); }
    int updates = 0;
    std::vector<int> keys;
};

TEST_F(UiGlTest, AWidgetFocusedDuringTheUpdateIsUpdatedOnceAndMovesAfterIt) {
    // The console is first; clicking it focuses it, which brings it to the end
    // of the list while the list is being walked.
    auto* console = addWidget<RecordingConsole>(0, 0, 60, 30, red);
    auto* other = addWidget<KeyCounter>(0, 40, 60, 20, green);
    update();
    other->updates = 0;
    moveMouse(5, 5);
    send(EventType::MouseButtonDown, 1);
    send(EventType::TextInput, 'x');
    send(EventType::KeyDown, scancodeLeft);
    // The click, the text and the key are all handled in this one update.
    update();
    EXPECT_TRUE(console->focused);
    EXPECT_EQ(console->line.text(), "x");
    // Focusing the console mid-walk moved it to the end of the list, yet the other widget was
    // updated exactly once.
    EXPECT_EQ(other->updates, 1);
    // The key reached the other widget even though it is not the focused one.
    EXPECT_EQ(other->keys, std::vector<int>{scancodeLeft});
    ASSERT_EQ(ui_->widgets.length(), 2u);
    EXPECT_EQ(ui_->widgets[0], other);
    EXPECT_EQ(ui_->widgets[1], console);

    // The next update walks the new order, each widget once.
    update();
    EXPECT_EQ(other->updates, 2);
    // The events were consumed, so the second update adds no second x.
    EXPECT_EQ(console->line.text(), "x");
}

TEST_F(UiGlTest, ATextInputStartsNewLinesOnlyWhenMultiLine) {
    auto* input = addWidget<TextInput>(0, 0, 60, 30, red);
    // Focused directly, so no click is needed.
    input->focus();
    send(EventType::TextInput, 'a');
    send(EventType::KeyDown, scancodeReturn);
    update();
    // The input is single-line, so Return adds nothing.
    EXPECT_EQ(input->line.text(), "a");
    input->multiline = true;
    send(EventType::KeyDown, scancodeReturn);
    send(EventType::TextInput, 'b');
    update();
    // Once multi-line, Return inserts a newline at the caret.
    EXPECT_EQ(input->line.text(), "a\nb");
}

TEST_F(UiGlTest, ATextViewScrollsLongTextsAndClipsThemToItsBox) {
    auto* view = addWidget<TextView>(2, 4, 60, 40, Color4f(0, 0, 0, 0));
    ASSERT_NE(view->font, nullptr);
    view->textColor = {1, 1, 1, 1};
    view->setText("one\ntwo\nthree\nfour\nfive\nsix\nseven");
    update();
    FramePixels frame = draw();  // the first drawing measures the text
    // This update uses the measurement from the first drawing to set up the scroll state.
    update();
    EXPECT_TRUE(view->scrollable);
    EXPECT_GT(view->maxScroll, 0.0f);
    EXPECT_GT(view->scrollBarTravel, 0.0f);
    EXPECT_TRUE(view->scrollBar->visible);
    frame = draw();
    const testsupport::InkBox ink = frame.inkBox();
    ASSERT_FALSE(ink.empty());
    // Text inside the box below the top padding; the bar (white, translucent) at the right edge.
    EXPECT_GE(ink.left, 2);
    EXPECT_LE(ink.right, 2 + 60 - 1);
    EXPECT_GE(ink.top, 4);
    EXPECT_LE(ink.bottom, 4 + 10 + 20 - 1 + 1);

    // The wheel scrolls only while the view is focused.
    send(EventType::MouseWheel, -2);
    update();
    // While the view is unfocused, the wheel does not scroll.
    EXPECT_EQ(view->visual->scroll, 0.0f);
    moveMouse(10, 10);
    send(EventType::MouseButtonDown, 1);
    update();
    EXPECT_TRUE(view->focused);
    send(EventType::MouseWheel, -1);
    update();
    // A negative wheel value scrolls forward through the text.
    EXPECT_GT(view->visual->scroll, 0.0f);
    send(EventType::MouseWheel, -100);  // clamped to the bar's travel
    update();
    EXPECT_EQ(view->scrollBarY, view->scrollBarTravel);
    // At full travel, the text scroll equals the whole part of maxScroll.
    EXPECT_EQ(view->visual->scroll, std::trunc(view->maxScroll));

    // A short text: nothing to scroll, the bar hidden.
    view->setText("ab");
    // Redrawing measures the new text before the update checks it.
    draw();
    update();

    EXPECT_FALSE(view->scrollable);
    EXPECT_FALSE(view->scrollBar->visible);
    // The scroll is reset to 0.
    EXPECT_EQ(view->visual->scroll, 0.0f);
}

TEST_F(UiGlTest, ALabelDrawsItsTextBelowItsTopInItsColour) {
    auto* label = addWidget<Label>(10, 20, 40, 20, Color4f(0, 0, 0, 0));
    label->text = "Hi 42";
    label->color = {0, 0, 1, 1};
    update();
    const FramePixels frame = draw();
    const testsupport::InkBox ink = frame.inkBox();
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 20);
    EXPECT_LT(ink.bottom, 20 + 12);  // above the baseline one font height down
    // Every inked pixel is pure blue.
    EXPECT_TRUE(frame.inkIsOnly(0, 0, 255));
}

TEST_F(UiGlTest, AMediaViewFitsItsPictureCentredAndTakesTheWindowSize) {
    auto* view = addWidget<FullscreenMediaView>(0, 0, 40, 40, Color4f(0, 0, 0, 1));
    Texture picture(&scene_->root);
    picture.createFromColor(4, 2, 4, 8, Color4f(1, 0, 0, 1), false);
    view->setTexture(&picture);
    update();
    // The 4×2 picture keeps its 2:1 shape in the 40 × 40 view: 40 wide and 20 high, centred with
    // (40 − 20) / 2 = 10 above it.
    EXPECT_EQ(view->media->scale, Vector3f(40.0f, 20.0f, 1.0f));
    EXPECT_EQ(view->media->position, Vector3f(0.0f, 10.0f, 0.0f));
    const FramePixels frame = draw();
    EXPECT_EQ(frame.at(20, 20), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    // Above the picture, the view's opaque black background shows.
    EXPECT_EQ(frame.at(20, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

    // A hidden view keeps its picture hidden through its updates.
    view->hide();
    update();
    EXPECT_FALSE(view->media->visible);
    EXPECT_EQ(draw().at(20, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    view->show();
    update();
    EXPECT_TRUE(view->media->visible);

    Event resize;
    resize.type = EventType::Resize;
    resize.width = 30;
    resize.height = 60;
    // The resize event gives the view the new window size.
    scene_->events->addEvent(resize);
    update();
    EXPECT_EQ(view->width, 30);
    // A 30 × 60 window fits the picture at 30 × 15, with (60 − 15) / 2 = 22.5 above it.
    EXPECT_EQ(view->media->scale, Vector3f(30.0f, 15.0f, 1.0f));
    EXPECT_EQ(view->media->position, Vector3f(0.0f, 22.5f, 0.0f));

    Texture empty(&scene_->root);  // no pixels: nothing to fit
    view->setTexture(&empty);
    update();
    // A texture without pixels leaves nothing to fit, so the picture is hidden.
    EXPECT_FALSE(view->media->visible);
}

TEST_F(UiGlTest, TheTranslationAxesDrawRedAndGreenAxes) {
    auto* shader = new GizmoShader(&scene_->root);
    ASSERT_NE(shader->programName(), 0u);
    auto* material = new Material(&scene_->root);
    material->shader = shader;
    // Both sides of the geometry are drawn, and depth is not written.
    material->useCulling = false;
    material->depthWrite = false;
    Entity* entity = scene_->addHUDEntity(nullptr);
    entity->drawable = new TranslationAxes(&scene_->root);
    entity->material = material;
    entity->position = Vector3f(20.0f, 20.0f, 0.0f);
    // The axes are 30 pixels long from (20, 20); a z scale of 0 flattens the geometry.
    entity->scale = Vector3f(30.0f, 30.0f, 0.0f);
    update();
    const FramePixels frame = draw();
    // A line on a pixel boundary lands on either side of it.
    const auto near = [&](int x, int y, int dx, int dy, std::array<std::uint8_t, 4> colour) {
        return frame.at(x, y) == colour || frame.at(x - dx, y - dy) == colour;
    };
    EXPECT_TRUE(near(35, 20, 0, 1, {255, 0, 0, 255}));  // x to the right
    EXPECT_TRUE(near(20, 35, 1, 0, {0, 255, 0, 255}));  // y downwards
    // Between the axes nothing is drawn, and the frame reads opaque black.
    EXPECT_EQ(frame.at(35, 35), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace corvale
