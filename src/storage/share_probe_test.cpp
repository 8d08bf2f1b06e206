#include "storage/share_probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storage/mounted_filesystems.h"
#include "support/json_fields.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;

/// Mounts live under the sandbox, so that whether a share folder exists is up to the test.
class ShareProbeTest : public ::testing::Test {
 protected:
  /// The text with every "{root}" replaced by the sandbox folder.
  std::string rooted(std::string text) const {
    const std::string placeholder = "{root}";
    // Each pass replaces the first placeholder left, searching on from where the last one was
    // written, so "{root}/a {root}/b" ends up holding the sandbox path twice.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), sandbox_.root().string());
    }
    return text;
  }

  /// rooted(text), parsed.
  core::Json rooted_json(const std::string& text) const { return core::Json::parse(rooted(text)); }

  // Runs the whole path for one listing: the rooted findmnt text is parsed and probed, and each
  // resulting VolumeStatus is converted with to_json, in the order probe_network_shares returns
  // them.
  core::Json shares(const std::set<std::string>& permanent_targets,
                    const std::string& findmnt_output) const {
    core::Json found = core::Json::array();
    // A new VolumeHealth per call, so no asked share carries over from one call to the next.
    VolumeHealth health;
    for (const VolumeStatus& share : probe_network_shares(
             health, permanent_targets, parse_filesystems(rooted(findmnt_output)))) {
      found.push_back(to_json(share));
    }
    return found;
  }

  testing::Sandbox sandbox_;
};

TEST_F(ShareProbeTest, ListsEachMountedNfsAndSmbShareOnce) {
  fs::create_directories(sandbox_.root() / "srv/media");
  fs::create_directories(sandbox_.root() / "mnt/share");  // a share gone: only its folder is left
  // Of these folders only the media share is a mount point here.
  sandbox_.stand_in_script("mountpoint", "[[ \"$2\" == */srv/media ]]\n");
  testing::ScopedEnv env;
  env.prepend_path(sandbox_.bin_dir());
  // media-link resolves to the same folder as srv/media, so the nfs4 entry listed at it below must
  // be dropped in favour of the earlier srv/media entry.
  fs::create_directory_symlink(sandbox_.root() / "srv/media", sandbox_.root() / "media-link");

  // The listing mixes entries the expected list leaves out with the shares. Left out are the root
  // ext4 file system, proc, rpc_pipefs, the nfs4 mount under /var/lib/nfs, the ext4 disk at
  // mnt/games, the autofs trigger and the duplicate through the link. The shares are an nfs4 mount
  // nested under an autofs entry at the same target, cifs, a fuse.sshfs mount whose source begins
  // with //, a name made only of dashes, and an entry with no fstype.
  const std::string findmnt_output = R"({
   "filesystems": [
      {"target": "/", "fstype": "ext4", "source": "/dev/nvme0n1p2", "size": "62.7G", "avail": "41.3G",
       "children": [
         {"target": "/proc", "fstype": "proc", "source": "proc"},
         {"target": "/var/lib/nfs/rpc_pipefs", "fstype": "rpc_pipefs", "source": "sunrpc"},
         {"target": "/var/lib/nfs/v4recovery", "fstype": "nfs4", "source": "nas.lan:/recovery"},
         {"target": "{root}/mnt/nas/Games", "fstype": "autofs", "source": "systemd-1", "children": [
            {"target": "{root}/mnt/nas/Games", "fstype": "nfs4", "source": "nas.lan:/volume1/Games"}]},
         {"target": "{root}/mnt/share", "fstype": "cifs", "source": "//fileserver/share"},
         {"target": "{root}/mnt/games", "fstype": "ext4", "source": "/dev/sdb1"},
         {"target": "{root}/mnt/remote", "fstype": "fuse.sshfs", "source": "//host/x"},
         {"target": "{root}/srv/media", "fstype": "nfs4", "source": "nas.lan:/volume1/Media"},
         {"target": "{root}/media-link", "fstype": "nfs4", "source": "nas.lan:/volume1/Media"},
         {"target": "{root}/mnt/---", "fstype": "nfs", "source": "nas.lan:/dashes"},
         {"target": "{root}/mnt/bare", "source": "//nas/bare"}]}]})";

  testing::expect_elements(
      shares({rooted("{root}/mnt/nas/Games")}, findmnt_output),
      core::Json::array({
          rooted_json(R"({"enabled":true,"fstype":"nfs4","hasPermanentMount":true,)"
                      R"("id":"nfs_games","kind":"nfs","label":"NFS: Games",)"
                      R"("mountPath":"{root}/mnt/nas/Games","mounted":false,)"
                      R"("rootPath":"{root}/mnt/nas/Games/_GameData",)"
                      R"("source":"nas.lan:/volume1/Games","writable":false})"),
          rooted_json(R"({"enabled":true,"fstype":"cifs","hasPermanentMount":false,)"
                      R"("id":"smb_share","kind":"smb","label":"SMB: share",)"
                      R"("mountPath":"{root}/mnt/share","mounted":false,)"
                      R"("rootPath":"{root}/mnt/share/_GameData",)"
                      R"("source":"//fileserver/share","writable":false})"),
          rooted_json(R"({"enabled":true,"fstype":"fuse.sshfs","hasPermanentMount":false,)"
                      R"("id":"smb_remote","kind":"smb","label":"SMB: remote",)"
                      R"("mountPath":"{root}/mnt/remote","mounted":false,)"
                      R"("rootPath":"{root}/mnt/remote/_GameData",)"
                      R"("source":"//host/x","writable":false})"),
          // Its empty mount folder exists, so it counts as mounted and writable.
          rooted_json(R"({"enabled":true,"fstype":"nfs4","hasPermanentMount":false,)"
                      R"("id":"nfs_media","kind":"nfs","label":"NFS: media",)"
                      R"("mountPath":"{root}/srv/media","mounted":true,)"
                      R"("rootPath":"{root}/srv/media/_GameData",)"
                      R"("source":"nas.lan:/volume1/Media","writable":true})"),
          rooted_json(R"({"enabled":true,"fstype":"nfs","hasPermanentMount":false,)"
                      R"("id":"nfs_","kind":"nfs","label":"NFS: ---",)"
                      R"("mountPath":"{root}/mnt/---","mounted":false,)"
                      R"("rootPath":"{root}/mnt/---/_GameData",)"
                      R"("source":"nas.lan:/dashes","writable":false})"),
          rooted_json(R"({"enabled":true,"fstype":null,"hasPermanentMount":false,)"
                      R"("id":"smb_bare","kind":"smb","label":"SMB: bare",)"
                      R"("mountPath":"{root}/mnt/bare","mounted":false,)"
                      R"("rootPath":"{root}/mnt/bare/_GameData",)"
                      R"("source":"//nas/bare","writable":false})"),
      }),
      "id");
}

}  // namespace
}  // namespace tarnwick::storage
