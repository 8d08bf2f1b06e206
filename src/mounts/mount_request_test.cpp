/*
 * Tests the request from text to MountRequest. Parsing must refuse bad JSON with the parser's
 * message and refuse non-objects. Normalizing must trim, lower-case and fill defaults, and must
 * read members of the wrong type as absent. `source` must take precedence over `smbSource`. Labels
 * must fall back to the mount path's last component for each kind of unusable text.
 */
#include "mounts/mount_request.h"

#include <gtest/gtest.h>

namespace tarnwick::mounts {
namespace {

TEST(MountRequestParse, RefusesWhatIsNotAJsonObject) {
  struct Case {
    std::string text, error;
  };
  // The expected texts are the JSON parser's descriptions after the prefix. The unclosed object is
  // 15 characters long, so the end of input is reported at column 16. Arrays, strings and null
  // parse fine but are not objects.
  const Case cases[] = {
      {"",
       "invalid mount spec JSON: parse error at line 1, column 1: syntax error while parsing "
       "value - unexpected end of input; expected '[', '{', or a literal"},
      {"{\"kind\": \"disk\"",
       "invalid mount spec JSON: parse error at line 1, column 16: syntax "
       "error while parsing object - unexpected end of input; expected '}'"},
      {"[]", "expected a JSON object"},
      {"\"disk\"", "expected a JSON object"},
      {"null", "expected a JSON object"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_mount_request(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().message(), error) << text;
  }
  // A valid object comes back unchanged: parsing does no normalizing.
  EXPECT_EQ(parse_mount_request(R"({"kind": "nfs"})").value(), Json({{"kind", "nfs"}}));
}

TEST(MountRequestNormalize, TrimsLowerCasesAndFillsDefaults) {
  // Every member carries padding to show trimming. " /mnt/games// " loses its spaces and both
  // trailing slashes, and `fstype` " " trims to empty and then becomes "auto". `smbPassword` keeps
  // its spaces because it is taken exactly as given.
  const MountRequest request =
      normalize_mount_request(Json{{"kind", " NFS\t"},
                                   {"where", " /mnt/games// "},
                                   {"label", "  Game Share "},
                                   {"fstype", " "},
                                   {"uuid", " 0A1B2C3D-0000-1111-2222-333344445555 "},
                                   {"source", " nas:/export "},
                                   {"smbUser", " player "},
                                   {"smbPassword", " p@ss word "},
                                   {"credentialsFile", " /etc/samba/creds "},
                                   {"automount", true}});
  EXPECT_EQ(request.kind, "nfs");
  EXPECT_EQ(request.where, "/mnt/games");
  EXPECT_EQ(request.label, "Game Share");
  EXPECT_EQ(request.fstype, "auto");
  EXPECT_EQ(request.uuid, "0A1B2C3D-0000-1111-2222-333344445555");
  EXPECT_EQ(request.source, "nas:/export");
  // `source` is a string here, so the SMB source is the same trimmed text as the NFS export.
  EXPECT_EQ(request.smb_source, "nas:/export");
  EXPECT_EQ(request.smb_user, "player");
  EXPECT_EQ(request.smb_password, " p@ss word ");
  EXPECT_EQ(request.credentials_file, "/etc/samba/creds");
  EXPECT_TRUE(request.automount);
}

TEST(MountRequestNormalize, MembersOfTheWrongTypeReadAsAbsent) {
  // Each member has a JSON type its field does not accept: number, array, boolean, null, and a
  // string for `automount`.
  const MountRequest request = normalize_mount_request(Json{{"kind", 1},
                                                            {"where", Json::array({"/mnt/x"})},
                                                            {"fstype", false},
                                                            {"uuid", nullptr},
                                                            {"smbPassword", 7},
                                                            {"automount", "true"}});
  // Each wrong-typed string member reads as "", and `fstype` then takes its default. The string
  // "true" is not the JSON value true, so `automount` stays false.
  EXPECT_EQ(request.kind, "");
  EXPECT_EQ(request.where, "");
  EXPECT_EQ(request.fstype, "auto");
  EXPECT_EQ(request.uuid, "");
  EXPECT_EQ(request.smb_password, "");
  EXPECT_FALSE(request.automount);
}

TEST(MountRequestNormalize, SmbSourceFallsBackOnlyWhenSourceIsNoString) {
  struct Case {
    Json request;
    std::string smb_source;
  };
  // The second row falls back because `source` is a number. The last row does not fall back: an
  // empty `source` is still a string, so the choice depends on type, not on content.
  const Case cases[] = {
      {{{"smbSource", " //nas/games "}}, "//nas/games"},
      {{{"source", 5}, {"smbSource", "//nas/games"}}, "//nas/games"},
      {{{"source", "//nas/main"}, {"smbSource", "//nas/games"}}, "//nas/main"},
      {{{"source", ""}, {"smbSource", "//nas/games"}}, ""},
  };
  for (const auto& [request, smb_source] : cases) {
    EXPECT_EQ(normalize_mount_request(request).smb_source, smb_source) << request;
  }
}

TEST(MountLabel, FallsBackToTheLastComponentOfTheMountPath) {
  struct Case {
    Json label;
    std::string shown;
  };
  // The first four labels are kept as given: a percent sign, non-ASCII letters and an inner
  // backslash are allowed. The rest fall back to "Games": null, a number, blank text, C0 controls
  // (line feed, carriage return, NUL, escape), DEL, the C1 control U+0085, and a trailing
  // backslash, also one followed by spaces. The NUL row builds its std::string with an explicit
  // length so the text after the NUL is not cut off.
  const Case cases[] = {
      {" SD card ", "SD card"},
      {"100% Orange", "100% Orange"},  // units escape it, the label keeps it
      {"Spiele \u00fcber alles", "Spiele \u00fcber alles"},
      {"back\\slash inside", "back\\slash inside"},
      {nullptr, "Games"},
      {42, "Games"},
      {"   ", "Games"},
      {"two\nlines", "Games"},
      {"carriage\rreturn", "Games"},
      {std::string("nul\0byte", 8), "Games"},
      {"escape\x1b[31m", "Games"},
      {"delete\x7f", "Games"},
      {"c1\u0085next line", "Games"},
      {"Games\\", "Games"},  // would continue on the next line of the unit
      {"Games \\  ", "Games"},
  };
  for (const auto& [label, shown] : cases) {
    // Every case uses the same mount path, whose last component is "Games".
    EXPECT_EQ(mount_label(label, "/var/mnt/sd1/Games"), shown) << label;
  }
}

}  // namespace
}  // namespace tarnwick::mounts
