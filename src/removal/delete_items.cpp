/*
 * Gives each deletion kind its report text and tells which kinds are folders, the ones that get
 * the folder safety checks.
 */
#include "removal/delete_items.h"

namespace tarnwick::removal {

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
  // Reached only for a value outside the six enumerators.
  return "";
}

bool is_folder(DeleteKind kind) {
  return kind == DeleteKind::prefix || kind == DeleteKind::install;
}

}  // namespace tarnwick::removal
