/*
 * Runs each folder walk of a move either directly or, when a volume id is given, in a watched
 * child through core::run_watched. The child's value crosses back as JSON text: each walk gives
 * watched an encoder and a matching decoder, and the parent parses and decodes what the child
 * printed. A child that idles past kShareIdleLimit, or output that does not decode, fails the step
 * with "<id> stopped responding".
 */
#include "migration/share_walks.h"

#include "core/json_output.h"
#include "core/json_parse.h"
#include "core/watched_child.h"
#include "migration/folder_fingerprint.h"
#include "storage/answering_volumes.h"

namespace tarnwick::migration {
namespace {

using core::Json;

using storage::kShareIdleLimit;

// An absent text is written as JSON null so text_of can read it back as nothing.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

std::optional<std::string> text_of(const Json& value) {
  return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

// Totals travel as a two-element array, files first then bytes, and totals_of reads them back by
// position.
Json totals_json(const ContentTotals& totals) { return Json::array({totals.files, totals.bytes}); }

ContentTotals totals_of(const Json& value) {
  return {.files = value.at(0).get<std::uint64_t>(), .bytes = value.at(1).get<std::uint64_t>()};
}

/// `work` in a watched child when there is a share, its value carried back as JSON.
template <class T>
core::Result<T> watched(const std::optional<std::string>& share,
                        const std::function<core::Result<T>()>& work,
                        const std::function<Json(const T&)>& encode,
                        const std::function<T(const Json&)>& decode) {
  if (!share) return work();
  const auto encoded = [&]() -> core::Result<std::string> {
    // TRY returns the walk's own failure from inside the child before anything is encoded.
    return core::to_json_text(encode(TRY(work())));
  };
  const std::string text =
      TRY(core::run_watched(encoded, kShareIdleLimit, *share + " stopped responding"));
  const Json value = TRY(core::parse_json(text));
  // at and get throw on a missing member or a wrong type; that is reported as the share stopping,
  // the same as a silent child.
  try {
    return decode(value);
  } catch (const Json::exception&) {
    return core::fail(*share + " stopped responding");
  }
}

}  // namespace

core::Result<FolderNeeds> needs_on(const std::optional<std::string>& share,
                                   const std::string& folder, std::uint64_t allocation_unit) {
  return watched<FolderNeeds>(
      share, [&] { return folder_needs(folder, allocation_unit); },
      [](const FolderNeeds& needs) {
        Json names = Json::object();
        // Each character becomes a one-character JSON key, for example '?' as "?", and the decoder
        // takes the key's first character back.
        for (const auto& [character, path] : needs.first_name_with)
          names[std::string(1, character)] = path;
        return Json{{"link", optional_text(needs.first_link)},
                    {"large", optional_text(needs.first_large_file)},
                    {"names", names},
                    {"allocation", needs.allocation}};
      },
      [](const Json& value) {
        FolderNeeds needs{.first_link = text_of(value.at("link")),
                          .first_large_file = text_of(value.at("large")),
                          .allocation = value.at("allocation").get<std::uint64_t>()};
        for (const auto& [character, path] : value.at("names").items())
          needs.first_name_with[character.front()] = path.get<std::string>();
        return needs;
      });
}

core::Result<Verification> verification_on(const std::optional<std::string>& share,
                                           const std::string& source, const std::string& copy) {
  return watched<Verification>(
      share, [&] { return verify_copy(source, copy); },
      [](const Verification& verification) {
        // Encoded as [[files, bytes], [files, bytes]], source first.
        return Json::array({totals_json(verification.source), totals_json(verification.copy)});
      },
      [](const Json& value) {
        return Verification{.source = totals_of(value.at(0)), .copy = totals_of(value.at(1))};
      });
}

core::Result<std::string> fingerprint_on(const std::optional<std::string>& share,
                                         const std::string& folder) {
  return watched<std::string>(
      share, [&] { return folder_fingerprint(folder); },
      [](const std::string& fingerprint) { return Json(fingerprint); },
      [](const Json& value) { return value.get<std::string>(); });
}

core::Result<void> work_on(const std::optional<std::string>& share,
                           const std::function<core::Result<void>()>& work) {
  // No value comes back from this work, so no JSON round trip is needed.
  if (!share) return work();
  return core::run_watched(work, kShareIdleLimit, *share + " stopped responding");
}

}  // namespace tarnwick::migration
