/*
 * Builds the settings section for downloading card images from the controller's current progress.
 * The node is a snapshot, so it must be built again to show later progress; the buttons only call
 * the callbacks passed in.
 */
#include "client/app/settings/card_image_panel.h"

#include <string>
#include <vector>

namespace lumenfall::app {

using namespace ui;

namespace {

std::string summary(const std::optional<cards::PrefetchProgress>& progress) {
  if (!progress) return "等待卡牌目录加载后开始下载。";
  std::string text = "已下载 " + std::to_string(progress->cached) + " / " + std::to_string(progress->total) + " 张";
  if (progress->failed > 0) text += "，失败 " + std::to_string(progress->failed) + " 张";
  return text;
}

// The order sets which state wins: a complete set reports so even while running is still true, and
// failures are mentioned only once the download is neither running nor paused.
std::optional<std::string> note(const cards::PrefetchProgress& progress, bool complete) {
  if (complete) return "全部卡图已保存在本机，之后直接读取本地文件。";
  if (progress.running) return "正在后台下载官方原图……";
  if (progress.cancelled) return "已暂停。";
  if (progress.failed > 0) return "部分卡图下载失败，可点击“继续下载”重试。";
  return std::nullopt;
}

}  // namespace

Node cardImagePanel(const cards::CardImagePrefetchController& controller, std::function<void()> pause,
                    std::function<void()> resume) {
  if (!controller.supported()) return text("");
  const auto& progress = controller.progress();
  // The total must be above zero, or 0 of 0 would count as complete and hide the button.
  const bool complete = progress && progress->total > 0 && progress->cached >= progress->total;
  const bool running = progress && progress->running;

  std::vector<Node> children;
  children.push_back(el("h2", {id("card-images-title")}, {text("本地卡图")}));
  children.push_back(
      el("p", {cls("hint")}, {text("把官方卡图原图下载到本机；已下载的卡图不再从网络读取，未下载的先临时在线显示。")}));
  children.push_back(el("p", {role("status")}, {text(summary(progress))}));
  if (progress && progress->total > 0) {
    children.push_back(
        el("progress", {attr("max", std::to_string(progress->total)), attr("value", std::to_string(progress->cached)),
                        ariaLabel("本地卡图下载进度")}));
  }
  if (progress) {
    if (auto line = note(*progress, complete)) children.push_back(el("p", {cls("note")}, {text(*line)}));
  }
  if (const auto& error = controller.error()) children.push_back(el("p", {role("alert")}, {text(*error)}));
  if (!complete) {
    if (running) {
      // The callback is captured by value because the node outlives this call. It must not be
      // empty, since calling an empty std::function throws.
      children.push_back(
          el("button", {attr("type", "button"), onClick([pause](const Event&) { pause(); })}, {text("暂停下载")}));
    } else {
      // Also offered when there is no progress yet, as running is then false.
      children.push_back(
          el("button", {attr("type", "button"), onClick([resume](const Event&) { resume(); })}, {text("继续下载")}));
    }
  }
  return el("section", {cls("card-image-panel"), attr("aria-labelledby", "card-images-title")}, std::move(children));
}

}  // namespace lumenfall::app
