#pragma once
// A volume's kind: free text as the user saved it, read once into the questions the program
// asks of it, so that every place answers them alike.

#include <optional>
#include <string>
#include <utility>

namespace tarnwick::storage {

class VolumeKind {
 public:
  VolumeKind() = default;
  /// Classifies the text, compared without regard to letter case.
  VolumeKind(std::optional<std::string> text);  // NOLINT: a kind is written as its text
  VolumeKind(std::string text)                  // NOLINT
      : VolumeKind(std::optional<std::string>(std::move(text))) {}
  VolumeKind(const char* text) : VolumeKind(std::optional<std::string>(text)) {}  // NOLINT

  /// As saved, letter case kept; nothing when the volume has no kind.
  const std::optional<std::string>& text() const { return text_; }

  /// "nas", "nfs", "smb", "cifs": network storage, never measured with du.
  bool is_network() const { return family_ == Family::network; }
  /// Every kind but "local" (a folder on the system disk): calls on its files could sleep for
  /// good, and it is mounted only when its mount path is a mount point.
  bool may_hang() const { return family_ != Family::local; }
  bool is_mounted_by_mount_path() const { return family_ != Family::local; }

  bool operator==(const VolumeKind& other) const { return text_ == other.text_; }

 private:
  enum class Family { local, network, other };

  std::optional<std::string> text_;
  Family family_ = Family::other;
};

}  // namespace tarnwick::storage
