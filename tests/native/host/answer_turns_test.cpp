// Scheme answers take turns to be read: together only while their sizes fit the budget, the rest in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/answer_turns.h"

namespace lumenfall::host::platform {
namespace {

class AnswerTurnsTest : public ::testing::Test {
 protected:
  // Takes a turn for the answer `name` of `bytes`; its start is noted in `started_`.
  void take(const std::string& name, std::uint64_t bytes) {
    turns_.take(bytes, [this, name] { started_.push_back(name); });
  }

  AnswerTurns turns_{32};
  std::vector<std::string> started_;
};

TEST_F(AnswerTurnsTest, AnswersAreReadTogetherOnlyWhileTheyFitTheBudget) {
  take("a", 16);
  take("b", 16);
  take("c", 16);
  take("d", 1);
  EXPECT_EQ(started_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(turns_.readingBytes(), 32u);
  EXPECT_EQ(turns_.waiting(), 2u);

  turns_.end(16);
  EXPECT_EQ(started_, (std::vector<std::string>{"a", "b", "c"})) << "d no longer fits beside b and c";
  turns_.end(16);
  EXPECT_EQ(started_, (std::vector<std::string>{"a", "b", "c", "d"}));
  turns_.end(16);
  turns_.end(1);
  EXPECT_EQ(turns_.reading(), 0u);
  EXPECT_EQ(turns_.readingBytes(), 0u);
  EXPECT_EQ(turns_.waiting(), 0u);
}

TEST_F(AnswerTurnsTest, AnAnswerLargerThanTheBudgetIsReadAlone) {
  take("small", 1);
  take("huge", 100);
  take("after", 1);
  EXPECT_EQ(started_, (std::vector<std::string>{"small"}));
  turns_.end(1);
  EXPECT_EQ(started_, (std::vector<std::string>{"small", "huge"}));
  turns_.end(100);
  EXPECT_EQ(started_, (std::vector<std::string>{"small", "huge", "after"}));
  turns_.end(1);
  take("huge again", 100);
  EXPECT_EQ(started_.back(), "huge again") << "with nothing being read, it starts at once";
}

TEST_F(AnswerTurnsTest, NoAnswerOvertakesOneWaitingBeforeIt) {
  take("a", 30);
  take("b", 16);
  take("tiny", 1);
  EXPECT_EQ(started_, (std::vector<std::string>{"a"})) << "tiny would fit, but b waits before it";
  turns_.end(30);
  EXPECT_EQ(started_, (std::vector<std::string>{"a", "b", "tiny"}));
}

TEST_F(AnswerTurnsTest, AnAnswerEndingAsItStartsHandsItsTurnOn) {
  // An answer whose stream is dropped at once ends inside its own start.
  turns_.take(32, [this] { started_.push_back("full"); });
  turns_.take(32, [this] {
    started_.push_back("fails at once");
    turns_.end(32);
  });
  take("last", 32);
  turns_.end(32);
  EXPECT_EQ(started_, (std::vector<std::string>{"full", "fails at once", "last"}));
  EXPECT_EQ(turns_.reading(), 1u);
  EXPECT_EQ(turns_.readingBytes(), 32u);
}

}  // namespace
}  // namespace lumenfall::host::platform
