// A client application with fake storage and bridge, read through its view tree as a player would.
#pragma once

#include <memory>

#include "client/app/shell/application_controller.h"
#include "client/app/shell/views.h"
#include "client/platform/fake/fake_host_bridge.h"
#include "client/platform/fake/manual_timers.h"
#include "client/platform/fake/memory_storage.h"
#include "client/platform/fake/scripted_http.h"
#include "client/platform/fake/scripted_socket.h"
#include "client/platform/fake/seeded_random.h"
#include "client/ui/query.h"

namespace lumenfall::testing {

struct AppFixture {
  explicit AppFixture(bool withBridge = false)
      : bridge(withBridge ? std::make_shared<platform::FakeHostBridge>() : nullptr) {}

  app::ApplicationController& controller() {
    if (!controller_) controller_ = std::make_unique<app::ApplicationController>(platform);
    return *controller_;
  }

  // The tree a render would show now. Handlers in it refer to the controller, so fire them before the
  // next call.
  const ui::Node& view() {
    tree_ = app::appView(controller());
    return tree_;
  }

  // Finds a control in the current view and clicks it; fails the test when it is missing.
  void clickButton(std::string_view name);

  platform::MemoryStorage local;
  platform::MemoryStorage session;
  std::shared_ptr<platform::FakeHostBridge> bridge;
  platform::ManualTimers timers;
  platform::ScriptedHttp http;
  platform::SeededRandom random;
  platform::ScriptedSocketFactory sockets;
  platform::Platform platform{local, session, bridge, timers, http, random, "lumenfall://app", sockets};

 private:
  std::unique_ptr<app::ApplicationController> controller_;
  ui::Node tree_;
};

}  // namespace lumenfall::testing
