// The renderer's contract with the browser glue: the serialised form and handler ids by generation.
#include <gtest/gtest.h>

#include "client/ui/memo.h"
#include "client/ui/renderer.h"

namespace lumenfall::ui {
namespace {

// Counts frame requests and keeps each patch without drawing, so a frame happens only when a test
// calls frame().
class RecordingSurface : public RenderSurface {
 public:
  void requestFrame() override { ++frameRequests; }
  void patch(const std::string& tree) override { patches.push_back(tree); }
  int frameRequests = 0;
  std::vector<std::string> patches;
};

TEST(RendererTest, SerialisesElementsTextsKeysPropsAndHandlers) {
  std::vector<Handler> handlers;
  const Node tree = el("form", {onSubmit([](const Event&) {})},
                       {el("input", {key("k\"1"), attr("aria-label", "名\n字"), value("a\\b"),
                                     onKeyDown([](const Event&) {}, {"Enter"})}),
                        el("input", {attr("type", "checkbox"), checked(false), onChange([](const Event&) {})}),
                        text("<b>not markup</b>\x01")});
  // An element is written as tag, key, attributes, properties, handlers and children, a text as a
  // bare string. Handler ids follow the order of the tree: submit 0, keydown 1, change 2. Quotes,
  // backslashes and control characters are escaped, while markup in a text stays plain data.
  EXPECT_EQ(serialiseTree(tree, 7, handlers),
            R"({"generation":7,"tree":["form",null,{},{},{"submit":[0,true]},[)"
            R"(["input","k\"1",{"aria-label":"名\n字"},{"value":"a\\b"},{"keydown":[1,["Enter"]]},[]],)"
            R"(["input",null,{"type":"checkbox"},{"checked":false},{"change":2},[]],)"
            R"("<b>not markup</b>\u0001"]]})");
  EXPECT_EQ(handlers.size(), 3u);
}

// The first frame is generation 1 and the second generation 2. Dispatch takes the generation and
// the handler id, and a click counts only when both belong to the current render.
TEST(RendererTest, OneFramePerBurstOfChangesAndEventsOfOlderRendersAreIgnored) {
  RecordingSurface surface;
  int clicks = 0;
  std::string label = "first";
  Renderer renderer(surface,
                    [&] { return el("button", {onClick([&clicks](const Event&) { ++clicks; })}, {text(label)}); });
  renderer.invalidate();
  renderer.invalidate();
  EXPECT_EQ(surface.frameRequests, 1);
  renderer.frame();
  ASSERT_EQ(surface.patches.size(), 1u);
  renderer.dispatch(1, 0, Event{.type = "click"});
  EXPECT_EQ(clicks, 1);

  label = "second";
  renderer.invalidate();
  // The frame in between re-armed the request, so this invalidate asks again.
  EXPECT_EQ(surface.frameRequests, 2);
  renderer.frame();
  renderer.dispatch(1, 0, Event{.type = "click"});  // from the first render
  renderer.dispatch(2, 5, Event{.type = "click"});  // no such handler
  EXPECT_EQ(clicks, 1);
  renderer.dispatch(2, 0, Event{.type = "click"});
  EXPECT_EQ(clicks, 2);
}

// The handler id of the first listener of `event` in a serialised frame.
std::uint32_t handlerIdOf(const std::string& frame, const std::string& event) {
  // The number starts after the name, its two quotes and the colon: for "click" that is 5 + 3 = 8
  // characters on. The event must occur in the frame with a bare id, as stoul throws on the
  // bracket of a listener sent as a list.
  const std::size_t at = frame.find("\"" + event + "\":");
  return static_cast<std::uint32_t>(std::stoul(frame.substr(at + event.size() + 3)));
}

// A subtree that was built is sent as [1, key, tree], a kept one as [0, key]. `count` is the
// memo's only input, while the heading lies outside it.
TEST(RendererTest, AMemoisedSubtreeIsBuiltAndSentOnlyWhenItsInputsChange) {
  RecordingSurface surface;
  int builds = 0;
  int pressed = 0;
  int count = 1;
  std::string heading = "牌库";
  Renderer renderer(surface, [&] {
    return el("main", {}, {el("h1", {}, {text(heading)}), memo("deck", memoInputs(count), [&] {
                             ++builds;
                             return el(
                                 "section", {},
                                 {text(std::to_string(count)),
                                  el("button", {onClick([&pressed, &count](const Event&) { pressed += count; })})});
                           })});
  });
  renderer.frame();
  EXPECT_EQ(builds, 1);
  EXPECT_NE(surface.patches.back().find(R"([1,"deck",["section","deck",)"), std::string::npos)
      << surface.patches.back();
  const std::uint32_t click = handlerIdOf(surface.patches.back(), "click");
  // Handlers in a memo get ids from a range of their own, so they cannot be mistaken for the ids
  // that are dealt out afresh in each render.
  EXPECT_GE(click, Renderer::kMemoHandlerBase);

  // Something else changes: the subtree is neither built nor sent, and its handler still acts, on the
  // state as it is now, whatever render the page saw it in.
  heading = "牌库（已改）";
  renderer.frame();
  EXPECT_EQ(builds, 1);
  EXPECT_NE(surface.patches.back().find(R"([0,"deck"])"), std::string::npos) << surface.patches.back();
  EXPECT_EQ(surface.patches.back().find("section"), std::string::npos);
  // Generation 1 is already outdated here; an ordinary handler would ignore the click.
  renderer.dispatch(1, click, Event{.type = "click"});
  EXPECT_EQ(pressed, 1);

  // Its inputs change: built and sent again, with a new handler id; the old one is forgotten.
  count = 5;
  renderer.frame();
  EXPECT_EQ(builds, 2);
  EXPECT_NE(surface.patches.back().find(R"([1,"deck",)"), std::string::npos);
  const std::uint32_t newClick = handlerIdOf(surface.patches.back(), "click");
  EXPECT_NE(newClick, click);
  renderer.dispatch(3, click, Event{.type = "click"});
  EXPECT_EQ(pressed, 1);
  // The handler adds the current count, so 1 + 5 = 6.
  renderer.dispatch(3, newClick, Event{.type = "click"});
  EXPECT_EQ(pressed, 6);
}

// Covers nested memos. When the outer one is kept its builder does not run, so the inner one is
// never visited in that frame and has to be kept alive through its parent.
TEST(RendererTest, SubtreesInsideAKeptOneStayRememberedAndDroppedOnesAreForgotten) {
  RecordingSurface surface;
  bool shown = true;
  int outer = 0;
  int inner = 0;
  int innerClicks = 0;
  Renderer renderer(surface, [&] {
    std::vector<Node> children{text("top")};
    if (shown) {
      children.push_back(memo("outer", memoInputs(outer), [&] {
        return el("div", {}, {memo("inner", memoInputs(inner), [&] {
                    return el("button", {onClick([&innerClicks](const Event&) { ++innerClicks; })});
                  })});
      }));
    }
    return el("main", {}, std::move(children));
  });
  renderer.frame();
  const std::uint32_t click = handlerIdOf(surface.patches.back(), "click");
  renderer.frame();  // both kept: the outer is sent as [0, "outer"] only
  EXPECT_NE(surface.patches.back().find(R"([0,"outer"])"), std::string::npos);
  outer = 1;  // the outer is rebuilt; the inner inside it was kept all along and is still known
  renderer.frame();
  EXPECT_NE(surface.patches.back().find(R"([1,"outer",["div","outer",{},{},{},[[0,"inner"]]]])"), std::string::npos)
      << surface.patches.back();
  // Only three frames have been rendered, so generation 9 does not exist; the inner handler
  // answers by its id alone.
  renderer.dispatch(9, click, Event{.type = "click"});
  EXPECT_EQ(innerClicks, 1);

  shown = false;  // gone from the page: its handlers answer no more
  renderer.frame();
  // Generation 4 is the current one, so the click is ignored because the subtree is gone and not
  // because it is late.
  renderer.dispatch(4, click, Event{.type = "click"});
  EXPECT_EQ(innerClicks, 1);
  shown = true;  // back: built afresh, not announced as kept
  renderer.frame();
  EXPECT_NE(surface.patches.back().find(R"([1,"outer",)"), std::string::npos);
  // The inner input never changed, yet it is built again: dropping the outer subtree forgot the
  // inner one too.
  EXPECT_NE(surface.patches.back().find(R"([1,"inner",)"), std::string::npos);
}

TEST(RendererTest, OutsideARenderAMemoIsAlwaysBuiltAndAKeyTwiceIsNotMemoised) {
  int builds = 0;
  auto view = [&] {
    // Both rows share key and inputs but differ in content, so reusing the first for the second
    // would show "a" twice. The comma operator counts each build.
    return el("ul", {}, {memo("row", 1, [&] { return ++builds, el("li", {}, {text("a")}); }), memo("row", 1, [&] {
                           return ++builds, el("li", {}, {text("b")});
                         })});
  };
  const Node tree = view();
  EXPECT_EQ(builds, 2);
  ASSERT_EQ(tree.children.size(), 2u);
  EXPECT_EQ(tree.children[1].children[0].text, "b");

  RecordingSurface surface;
  Renderer renderer(surface, view);
  renderer.frame();
  renderer.frame();
  // Two builds come from the direct call, two from the first frame and one from the second frame,
  // 5 in all.
  EXPECT_EQ(builds, 2 + 2 + 1) << "the first row is kept, the second (same key) is built every frame";
  EXPECT_NE(surface.patches.back().find(R"([0,"row"])"), std::string::npos);
  EXPECT_NE(surface.patches.back().find(R"("b")"), std::string::npos);
}

// A field of the wrong type falls back to its default instead of being converted, and text that is
// not JSON gives an empty event rather than an exception.
TEST(RendererTest, EventRecordsAreReadDefensively) {
  const Event typed = parseEvent(R"({"type":"input","value":"阿尔","isComposing":true,"key":"Enter","clientX":3.5})");
  EXPECT_EQ(typed.type, "input");
  EXPECT_EQ(typed.value, "阿尔");
  EXPECT_TRUE(typed.isComposing);
  EXPECT_EQ(typed.key, "Enter");
  EXPECT_EQ(typed.clientX, 3.5);
  const Event wrongTypes = parseEvent(R"({"type":5,"value":["x"],"checked":"yes"})");
  EXPECT_EQ(wrongTypes.type, "");
  EXPECT_EQ(wrongTypes.value, "");
  EXPECT_FALSE(wrongTypes.checked);
  EXPECT_EQ(parseEvent("{not json").type, "");
}

}  // namespace
}  // namespace lumenfall::ui
