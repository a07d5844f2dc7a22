#include "client/core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumenfall::core {
namespace {

Result<std::string, std::string> fetched(bool ok) {
  if (!ok) return fail(std::string("下载失败"));
  return std::string("image bytes");
}

// A value and an error of the same type were once told apart by a variant's index; a result knows which
// one it holds from how it was made.
TEST(ResultTest, AValueAndAnErrorOfTheSameTypeStayApart) {
  const auto good = fetched(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "image bytes");
  EXPECT_EQ(good.valueOr("none"), "image bytes");

  const auto bad = fetched(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "下载失败");
  EXPECT_EQ(bad.valueOr("none"), "none");
  EXPECT_NE(good, bad);
}

TEST(ResultTest, MoveOnlyValuesAndErrorsOfAnotherTypeMoveOut) {
  enum class Problem { Unreadable, Unrecognised };
  Result<std::unique_ptr<int>, Problem> held = std::make_unique<int>(7);
  ASSERT_TRUE(held.ok());
  std::unique_ptr<int> taken = std::move(held).value();
  EXPECT_EQ(*taken, 7);

  const Result<std::unique_ptr<int>, Problem> refused = fail(Problem::Unrecognised);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), Problem::Unrecognised);
}

}  // namespace
}  // namespace lumenfall::core
