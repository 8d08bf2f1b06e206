/*
 * Tests parse_user_id at its boundaries and on malformed text, and tests resolve_owner in both of
 * its modes. With a parseable PKEXEC_UID, that id and its primary group win over the request.
 * Without one, the request's members are used, each defaulting to 1000. The tests change the
 * environment through ScopedEnv.
 */
#include "mounts/mount_owner.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include "support/scoped_env.h"

namespace tarnwick::mounts {
namespace {

using core::Json;

TEST(ParseUserId, TakesUnsigned32BitDecimals) {
  EXPECT_EQ(parse_user_id("1000"), 1000u);
  EXPECT_EQ(parse_user_id(" +1000\n"), 1000u);
  EXPECT_EQ(parse_user_id("0"), 0u);
  EXPECT_EQ(parse_user_id("4294967295"), 4294967295u);
  // Each text fails a different check: nothing after trimming, a lone sign, a minus, overflow,
  // trailing text, an inner space, a hex prefix, a doubled sign, and Arabic-Indic digits, which
  // from_chars does not read as digits.
  for (const char* text : {"", " ", "+", "-1", "4294967296", "1000x", "10 00", "0x10", "++1",
                           "\u0661\u0660\u0660\u0660"}) {
    EXPECT_EQ(parse_user_id(text), std::nullopt) << text;
  }
}

TEST(ResolveOwner, PkexecUidWinsWithThePrimaryGroupOfThatUser) {
  testing::ScopedEnv env;
  env.set("PKEXEC_UID", " 0 ");
  const Json request = {{"uid", 1234}, {"gid", 5678}};
  const MountOwner root = resolve_owner(request);
  EXPECT_EQ(root.uid, 0u);
  // The expected group is read from the same user database, not assumed to be 0.
  EXPECT_EQ(root.gid, ::getpwuid(0)->pw_gid);

  // No user has this id: the group is the id itself.
  env.set("PKEXEC_UID", "3999999999");
  // This id fits in 32 bits but names no user, so primary_group gives nullopt and the gid equals
  // the uid.
  const MountOwner unknown = resolve_owner(request);
  EXPECT_EQ(unknown.uid, 3999999999u);
  EXPECT_EQ(unknown.gid, 3999999999u);
}

TEST(ResolveOwner, WithoutAUsablePkexecUidTheRequestNamesTheOwner) {
  testing::ScopedEnv env;
  struct Case {
    const char* pkexec_uid;  ///< nullptr: unset
    Json request;
    std::uint32_t uid, gid;
  };
  // The "player" and "" rows show an unparseable PKEXEC_UID acts like an unset one. The last four
  // rows cover absent, negative, fractional, string, too-large, boolean and null members, each
  // falling back to 1000 on its own.
  const Case cases[] = {
      {nullptr, {{"uid", 1001}, {"gid", 1002}}, 1001, 1002},
      {"player", {{"uid", 1001}, {"gid", 1002}}, 1001, 1002},
      {"", {{"uid", 0}, {"gid", 4294967295u}}, 0, 4294967295u},
      {nullptr, Json::object(), 1000, 1000},
      {nullptr, {{"uid", -1}, {"gid", 1.5}}, 1000, 1000},
      {nullptr, {{"uid", "1001"}, {"gid", 4294967296}}, 1000, 1000},
      {nullptr, {{"uid", true}, {"gid", nullptr}}, 1000, 1000},
  };
  for (const auto& [pkexec_uid, request, uid, gid] : cases) {
    if (pkexec_uid == nullptr) {
      env.unset("PKEXEC_UID");
    } else {
      env.set("PKEXEC_UID", pkexec_uid);
    }
    const MountOwner owner = resolve_owner(request);
    EXPECT_EQ(owner.uid, uid) << request;
    EXPECT_EQ(owner.gid, gid) << request;
  }
}

}  // namespace
}  // namespace tarnwick::mounts
