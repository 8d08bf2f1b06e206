#pragma once
// Taking a removed shortcut out of the user's Steam collections while Steam is not running.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::steam {

/// Takes `app_id` out of the collections of the user whose `config` folder (the one holding
/// shortcuts.vdf) is `config_dir`: in localconfig.vdf, then in
/// cloudstorage/cloud-storage-namespace-1.json. Returns lines for the report, in that order:
/// "localconfig collection <id>" per changed collection, "cloud collection <record key>" per
/// changed record, or "localconfig collection cleanup failed: <reason>" and
/// "cloud collection cleanup failed: <reason>". Without an app id nothing is read.
std::vector<std::string> clean_collections_on_disk(const std::string& config_dir,
                                                   std::optional<std::uint32_t> app_id);

}  // namespace tarnwick::steam
