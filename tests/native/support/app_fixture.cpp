/*
 * Clicks a named button in a freshly built view tree; a failed lookup ends only clickButton, not
 * its caller.
 */
#include "tests/native/support/app_fixture.h"

#include <gtest/gtest.h>

namespace lumenfall::testing {

void AppFixture::clickButton(std::string_view name) {
  const ui::Node* button = ui::findByRole(view(), "button", name);
  ASSERT_NE(button, nullptr) << "no single button named " << name;
  ASSERT_TRUE(ui::click(*button)) << "button " << name << " did not take the click";
}

}  // namespace lumenfall::testing
