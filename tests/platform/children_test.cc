/*
 * Registers real processes under role names and checks which of them a kill by role ends. A child
 * is started, put under its role with SetChild, and then reached by KillChildren or GetChild
 * through the name alone. The role names differ between the two tests, so neither touches the
 * other's children.
 */
#include "platform/children.h"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

std::shared_ptr<ChildProcess> Sleeper() {
  ChildSpec spec;
  spec.argv = {"/bin/sleep", "1000"};
  auto child = ChildProcess::Start(spec);
  EXPECT_TRUE(child);
  return child ? *child : nullptr;
}

TEST(Children, KillChildrenKillsTheListedRolesOnly) {
  auto gleand = Sleeper();
  auto watchd = Sleeper();
  auto other = Sleeper();
  ChildSpec quick;
  quick.argv = {"/bin/true"};
  // This child has ended and been waited for, so killing its role later must leave its status at
  // 0.
  auto ended = *ChildProcess::Start(quick);
  ended->Wait();

  SetChild("t1-gleand", gleand);
  SetChild("t1-watchd", watchd);
  SetChild("t1-other", other);
  SetChild("t1-ended", ended);
  KillChildren({"t1-vellumd", "t1-gleand", "t1-ended", "t1-watchd"});  // t1-vellumd was never set

  EXPECT_FALSE(gleand->Running());
  EXPECT_FALSE(watchd->Running());
  EXPECT_EQ(gleand->Wait(), 128 + SIGKILL);
  EXPECT_EQ(ended->Wait(), 0);
  EXPECT_TRUE(other->Running());
  // Children outside the killed roles keep running, so the test ends them itself.
  other->Kill();
}

TEST(Children, SetChildReplacesAndClears) {
  auto first = Sleeper();
  auto second = Sleeper();
  SetChild("t2", first);
  SetChild("t2", second);
  EXPECT_EQ(GetChild("t2"), second);
  KillChildren({"t2"});
  EXPECT_TRUE(first->Running()) << "a replaced child is no longer the role's";
  EXPECT_FALSE(second->Running());
  SetChild("t2", nullptr);
  EXPECT_EQ(GetChild("t2"), nullptr);
  first->Kill();
}

}  // namespace
}  // namespace quorvel::platform
