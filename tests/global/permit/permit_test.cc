// The LAN permits: adding for one user and for everybody, merging a caller's rights, and the
// folder tests, which compare folders with their separator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "global/permit/folder_rules.h"
#include "global/permit/messages.h"
#include "global/permit/permit_list.h"

namespace quorvel::permit {
namespace {

using global::RemoteAccessPermit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fields are filled in the order of the struct. Search is on unless a call turns it off, so a
// case that wants no right at all has to pass false for it, and one that wants upload alone passes
// three false values first.
RemoteAccessPermit Permit(std::string name, std::string user, std::string password, std::string folder,
                          bool search = true, bool preview = false, bool download = false, bool upload = false) {
  return {std::move(name), std::move(user), std::move(password), std::move(folder), search, preview, download, upload};
}

// An empty text stands for a successful add, so one comparison covers both outcomes and a wrong
// refusal shows its message.
std::string ErrorOf(const Expected<void>& added) { return added ? "" : added.error().text; }

// A folder is matched as if it ended in a separator. "/a" is compared as "/a/", which starts
// "/a/file.txt" but not "/ab/file.txt", and the path "/a" itself does not lie inside the folder
// "/a". An empty list of folders permits nothing. Overlap holds in both directions, whichever
// folder is the outer one.
TEST(FolderRulesTest, FoldersCompareWithTheirSeparator) {
  EXPECT_TRUE(IsPermitAccess("/a/file.txt", {"/a"}));
  EXPECT_TRUE(IsPermitAccess("/a/file.txt", {"/a/"}));
  EXPECT_FALSE(IsPermitAccess("/ab/file.txt", {"/a"}));
  EXPECT_FALSE(IsPermitAccess("/a", {"/a"}));
  EXPECT_FALSE(IsPermitAccess("/a/file.txt", {}));
  EXPECT_TRUE(IsOverlap("/share", "/share/sub"));
  EXPECT_TRUE(IsOverlap("/share/sub", "/share"));
  EXPECT_FALSE(IsOverlap("/share", "/share2"));
  // "/c/a/b" is dropped because "/c/a" already holds it, "/d/x" is new and is appended, and
  // "/d/x/y" is then dropped because of "/d/x".
  EXPECT_THAT(MergeFolder({"/c/a"}, {"/c/a/b", "/d/x", "/d/x/y"}), ElementsAre("/c/a", "/d/x"));
  // An everybody folder that holds the user's own keeps the broader right.
  EXPECT_THAT(MergeFolder({"/s/sub", "/t"}, {"/s"}), ElementsAre("/t", "/s"));
}

// Ann's permit on "/share" carries upload and is the state against which each case is checked. The
// cases that use ann may leave name and password empty because she is already known, while bob is
// new and must bring both.
TEST(PermitListTest, AddChecksInOrder) {
  PermitList list;
  ASSERT_TRUE(list.AddPermit(Permit("Ann", "ann", "pw", "/share", true, false, false, true)));
  struct Case {
    const char* what;
    RemoteAccessPermit permit;
    std::string error;
  };
  // Each entry gets past the checks that are not its subject. "/up", for example, lies outside
  // "/share", so only the second upload folder is left to refuse it, and "/share/sub" asks for
  // search alone, so its refusal comes from the folder.
  const Case cases[] = {
      {"no user name", Permit("X", "", "pw", "/x"), msg::kUsernameEmpty},
      {"no folder", Permit("Bob", "bob", "pw", ""), msg::kFolderEmpty},
      {"no right", Permit("Bob", "bob", "pw", "/x", false), msg::kNoRight},
      {"new user without password", Permit("Bob", "bob", "", "/x"), msg::kPasswordEmpty},
      {"new user without name", Permit("", "bob", "pw", "/x"), msg::kNameEmpty},
      {"folder inside the user's own", Permit("", "ann", "", "/share/sub"), msg::kFolderExists},
      {"second upload folder", Permit("", "ann", "", "/up", false, false, false, true), msg::kUploadFolderSet},
      {"name of another user", Permit("Ann", "bob", "pw", "/x"), "名称Ann已经被使用"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(list.AddPermit(c.permit)), c.error) << c.what;
  // None of the refused permits may leave a trace, so the count is still that of the first add.
  EXPECT_EQ(list.GetCurrentPermits().size(), 1u);
  // A sibling with the same prefix is another folder.
  EXPECT_EQ(ErrorOf(list.AddPermit(Permit("", "ann", "", "/share2"))), "");
}

// Name and password belong to the user and not to the single permit. A later permit with empty
// fields takes them over, and a new password is written to the permits the user already has.
TEST(PermitListTest, PasswordAndNameAreTheUsersAcrossPermits) {
  PermitList list;
  ASSERT_TRUE(list.AddPermit(Permit("Ann", "ann", "old", "/a")));
  ASSERT_TRUE(list.AddPermit(Permit("", "ann", "", "/b")));
  auto permits = list.GetCurrentPermits();
  ASSERT_EQ(permits.size(), 2u);
  // The second add passed neither password nor name, so both values must come from the permit on
  // "/a".
  EXPECT_EQ(permits[1].Password, "old");
  EXPECT_EQ(permits[1].Name, "Ann");

  ASSERT_TRUE(list.AddPermit(Permit("", "ann", "new", "/c")));
  for (const auto& p : list.GetCurrentPermits()) EXPECT_EQ(p.Password, "new") << p.FolderScope;
  // The old password must stop working for the earlier folders too, not just for "/c".
  EXPECT_FALSE(list.GetPermitInfo("ann", "old").first);
  // The folders come back in the order in which they were added.
  EXPECT_THAT(list.GetPermitInfo("ann", "new").second.Search, ElementsAre("/a", "/b", "/c"));
}

// The user name decides whether a permit is for everybody, in whatever case it is written. The
// display name has no say in it.
TEST(PermitListTest, OnlyTheUserNameAllSharesWithEverybody) {
  PermitList list;
  // The given name and password are both discarded here: the stored permit is called "ALL" and has
  // an empty password.
  ASSERT_TRUE(list.AddPermit(Permit("whatever", "All", "secret", "/pub", true, true)));
  const auto permits = list.GetCurrentPermits();
  ASSERT_EQ(permits.size(), 1u);
  EXPECT_EQ(permits[0].Name, "ALL");
  EXPECT_EQ(permits[0].Username, "ALL");
  EXPECT_EQ(permits[0].Password, "");
  // The caller has no permit of their own, yet is found, because a permit for everybody applies to
  // unknown users as well.
  const auto [found, rights] = list.GetPermitInfo("anyone", "anything");
  EXPECT_TRUE(found);
  EXPECT_THAT(rights.Search, ElementsAre("/pub"));
  EXPECT_THAT(rights.Preview, ElementsAre("/pub"));

  // A display name of "all" stays a private share with its password.
  ASSERT_TRUE(list.AddPermit(Permit("all", "carol", "pw", "/carol")));
  EXPECT_EQ(list.GetCurrentPermits().back().Password, "pw");
  // Carol's folder must not reach other callers, who still see just the public one.
  EXPECT_THAT(list.GetPermitInfo("dave", "x").second.Search, ElementsAre("/pub"));
  // The caller's own folders come first and those of everybody follow.
  EXPECT_THAT(list.GetPermitInfo("carol", "pw").second.Search, ElementsAre("/carol", "/pub"));
}

// An upload folder for everybody would give ann a second one, so it is refused as long as she has
// hers. The same folder without the upload right is accepted.
TEST(PermitListTest, AllUsersUploadRefusedWhileAnyUserHasOne) {
  PermitList list;
  ASSERT_TRUE(list.AddPermit(Permit("Ann", "ann", "pw", "/up", false, false, false, true)));
  EXPECT_EQ(ErrorOf(list.AddPermit(Permit("", "all", "", "/pub", false, false, false, true))), msg::kUploadFolderSet);
  ASSERT_TRUE(list.AddPermit(Permit("", "all", "", "/pub")));
  // "ALL" and "all" are the same user here, so "/pub/sub" falls inside the existing "/pub".
  EXPECT_EQ(ErrorOf(list.AddPermit(Permit("", "ALL", "", "/pub/sub"))), msg::kFolderExists);
}

// Each right is merged on its own. Both permits give search, so "/s" swallows "/s/ann" there,
// while preview comes from ann's permit alone and keeps the narrower folder.
TEST(PermitListTest, RightsMergeOwnAndEverybodys) {
  PermitList list;
  ASSERT_TRUE(list.AddPermit(Permit("Ann", "ann", "pw", "/s/ann", true, true, true, false)));
  ASSERT_TRUE(list.AddPermit(Permit("", "all", "", "/s", true, false, false, true)));

  auto [found, rights] = list.GetPermitInfo("ann", "pw");
  EXPECT_TRUE(found);
  EXPECT_THAT(rights.Search, ElementsAre("/s"));  // the broader everybody folder
  EXPECT_THAT(rights.Preview, ElementsAre("/s/ann"));
  EXPECT_EQ(rights.Upload, "/s");  // the everybody upload folder, having none of her own
  // The merged rights do not carry the password back to the caller.
  EXPECT_TRUE(rights.Password.empty());

  PermitList none;
  ASSERT_TRUE(none.AddPermit(Permit("Ann", "ann", "pw", "/a")));
  // Passwords are compared with their case. This list has no permit for everybody, so a wrong
  // password leaves nothing to fall back on.
  const auto [wrong, nothing] = none.GetPermitInfo("ann", "pW");
  EXPECT_FALSE(wrong);
  EXPECT_THAT(nothing.Search, IsEmpty());
  EXPECT_TRUE(nothing.Upload.empty());
}

TEST(PermitListTest, DeleteRemovesByNameAndFolder) {
  PermitList list;
  ASSERT_TRUE(list.AddPermit(Permit("Ann", "ann", "pw", "/a")));
  ASSERT_TRUE(list.AddPermit(Permit("", "ann", "", "/b")));
  // Both permits have the display name "Ann", the second by taking it over, so the folder has to
  // pick the one to remove.
  list.DelRemoteAccessPermit("Ann", "/a");
  const auto permits = list.GetCurrentPermits();
  ASSERT_EQ(permits.size(), 1u);
  EXPECT_EQ(permits[0].FolderScope, "/b");
}

}  // namespace
}  // namespace quorvel::permit
