// The renderer's contract with the browser glue: the serialised form and handler ids by generation.
#include <gtest/gtest.h>

#include "client/ui/renderer.h"

namespace lumenfall::ui {
namespace {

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
  EXPECT_EQ(serialiseTree(tree, 7, handlers),
            R"({"generation":7,"tree":["form",null,{},{},{"submit":[0,true]},[)"
            R"(["input","k\"1",{"aria-label":"名\n字"},{"value":"a\\b"},{"keydown":[1,["Enter"]]},[]],)"
            R"(["input",null,{"type":"checkbox"},{"checked":false},{"change":2},[]],)"
            R"("<b>not markup</b>\u0001"]]})");
  EXPECT_EQ(handlers.size(), 3u);
}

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
  EXPECT_EQ(surface.frameRequests, 2);
  renderer.frame();
  renderer.dispatch(1, 0, Event{.type = "click"});  // from the first render
  renderer.dispatch(2, 5, Event{.type = "click"});  // no such handler
  EXPECT_EQ(clicks, 1);
  renderer.dispatch(2, 0, Event{.type = "click"});
  EXPECT_EQ(clicks, 2);
}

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
