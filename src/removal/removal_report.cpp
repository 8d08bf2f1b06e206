#include "removal/removal_report.h"

#include "core/json_output.h"

namespace tarnwick::removal {
using core::Json;

namespace {

template <class Item>
Json json_array(const std::vector<Item>& items) {
  Json array = Json::array();
  for (const Item& item : items) array.push_back(to_json(item));
  return array;
}

Json route_json(const std::optional<steam::CleanupRoute>& route) {
  return route ? Json(wire_text(*route)) : Json(nullptr);
}

}  // namespace

std::string_view wire_text(DeleteKind kind) {
  switch (kind) {
    case DeleteKind::prefix:
      return "prefix";
    case DeleteKind::install:
      return "install";
    case DeleteKind::yaml:
      return "yaml";
    case DeleteKind::lutris_db:
      return "lutris-db";
    case DeleteKind::launcher:
      return "launcher";
    case DeleteKind::steam_shortcut:
      return "steam-shortcut";
  }
  return "";
}

bool is_folder(DeleteKind kind) {
  return kind == DeleteKind::prefix || kind == DeleteKind::install;
}

Json to_json(const BlockedFolder& folder) {
  return Json{
      {"path", folder.path}, {"reason", folder.reason.message()}, {"keepers", folder.keepers}};
}

Json to_json(const DeleteItem& item) {
  return Json{{"path", item.path}, {"kind", wire_text(item.kind)}};
}

Json to_json(const RemovalReport& report) {
  return Json{{"ok", report.ok},
              {"slug", report.slug},
              {"name", report.name},
              {"lutrisId", report.lutris_id},
              {"prefix", core::optional_json(report.prefix)},
              {"installDirs", report.install_dirs},
              {"yamlPath", core::optional_json(report.yaml_path)},
              {"blocked", json_array(report.blocked)},
              {"keepers", report.keepers},
              {"wouldDelete", json_array(report.would_delete)},
              {"error", core::optional_json(report.error)},
              {"shortcutAppid", core::optional_json(report.shortcut_appid)},
              {"steamRunning", report.steam_running},
              {"steamCefAvailable", report.steam_cef_available},
              {"steamCleanupVia", route_json(report.steam_cleanup_via)},
              {"notes", report.notes},
              {"deleted", json_array(report.deleted)}};
}

}  // namespace tarnwick::removal
