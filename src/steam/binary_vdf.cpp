#include "steam/binary_vdf.h"

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace tarnwick::steam {
namespace {

namespace type {
constexpr std::uint8_t kMap = 0x00;
constexpr std::uint8_t kString = 0x01;
constexpr std::uint8_t kInt32 = 0x02;
constexpr std::uint8_t kFloat = 0x03;
constexpr std::uint8_t kPointer = 0x04;
constexpr std::uint8_t kWideString = 0x05;
constexpr std::uint8_t kColor = 0x06;
constexpr std::uint8_t kUInt64 = 0x07;
constexpr std::uint8_t kEnd = 0x08;
constexpr std::uint8_t kInt64 = 0x0A;
}  // namespace type

/// The type byte of each VdfValue alternative, in the variant's order.
constexpr std::array<std::uint8_t, std::variant_size_v<VdfValue>> kTypeBytes = {
    type::kMap,     type::kString, type::kWideString, type::kInt32, type::kFloat,
    type::kPointer, type::kColor,  type::kUInt64,     type::kInt64};

/// Reads nested maps in one pass. The first fault stops the read and is kept in `fault_`.
class Parser {
 public:
  explicit Parser(std::string_view data) : data_(data) {}

  core::Result<VdfMap> root() {
    VdfMap items;
    if (!read_map(items, 0)) return std::unexpected(vdf_error(fault_));
    return items;
  }

 private:
  /// Reads the items of the map whose contents start at the current position, `depth` levels
  /// below the root, into `out`. Recursion goes one level per nested map, never past the limit.
  /// Maps at one depth tend to be alike (the fields of one shortcut and the next), so each
  /// starts with room for as many items as the previous map at its depth had.
  bool read_map(VdfMap& out, int depth) {
    if (depth > kVdfMaxDepth) return fail(VdfFault::Kind::nested_too_deep, position_);
    out.reserve(size_hints_[depth]);
    for (;;) {
      // Only the root may end with the data; a nested map without its end byte was cut off.
      if (position_ == data_.size()) {
        if (depth > 0) return fail(VdfFault::Kind::truncated, position_);
        break;
      }
      const auto type_byte = static_cast<std::uint8_t>(data_[position_++]);
      if (type_byte == type::kEnd) break;
      const auto key = text_up_to_nul();
      if (!key) return false;
      VdfItem& item = out.emplace_back(VdfItem{decode_vdf_text(*key), VdfValue{}});
      if (!read_value(item.value, type_byte, depth)) return false;
    }
    size_hints_[depth] = out.size();
    return true;
  }

  bool read_value(VdfValue& value, std::uint8_t type_byte, int depth) {
    switch (type_byte) {
      case type::kMap:
        return read_map(value.emplace<VdfMap>(), depth + 1);
      case type::kString:
        return read_string(value);
      case type::kWideString:
        return read_wide_string(value);
      case type::kInt32:
        return read_fixed<std::int32_t, 4>(value);
      case type::kFloat:
        return read_fixed<VdfFloat, 4>(value);
      case type::kPointer:
        return read_fixed<VdfPointer, 4>(value);
      case type::kColor:
        return read_fixed<VdfColor, 4>(value);
      case type::kUInt64:
        return read_fixed<std::uint64_t, 8>(value);
      case type::kInt64:
        return read_fixed<std::int64_t, 8>(value);
      default:
        return fail(VdfFault::Kind::unknown_type, position_, type_byte);
    }
  }

  bool read_string(VdfValue& value) {
    const auto bytes = text_up_to_nul();
    if (!bytes) return false;
    value = decode_vdf_text(*bytes);
    return true;
  }

  /// Ends at the first code unit 0x0000. Units are read two bytes at a time from the start,
  /// so a zero byte pair that straddles two units (as in "A" followed by U+0100) is text.
  bool read_wide_string(VdfValue& value) {
    const std::size_t start = position_;
    for (std::size_t unit = start; data_.size() - unit >= 2; unit += 2) {
      if (data_[unit] == '\0' && data_[unit + 1] == '\0') {
        value = VdfWideString{std::string(data_.substr(start, unit - start))};
        position_ = unit + 2;
        return true;
      }
    }
    return fail(VdfFault::Kind::truncated, start);
  }

  /// Reads `Size` little-endian bytes as a value of kind `Kind`.
  template <class Kind, std::size_t Size>
  bool read_fixed(VdfValue& value) {
    if (data_.size() - position_ < Size) return fail(VdfFault::Kind::truncated, position_);
    std::uint64_t bits = 0;
    for (std::size_t index = Size; index-- > 0;) {
      bits = (bits << 8) | static_cast<std::uint8_t>(data_[position_ + index]);
    }
    position_ += Size;
    if constexpr (std::is_integral_v<Kind>) {
      value = static_cast<Kind>(bits);
    } else {
      value = Kind{static_cast<std::uint32_t>(bits)};
    }
    return true;
  }

  /// The bytes from the current position to the next 0x00, which is stepped over.
  std::optional<std::string_view> text_up_to_nul() {
    const std::size_t start = position_;
    const std::size_t nul = data_.find('\0', start);
    if (nul == std::string_view::npos) {
      fail(VdfFault::Kind::truncated, start);
      return std::nullopt;
    }
    position_ = nul + 1;
    return data_.substr(start, nul - start);
  }

  bool fail(VdfFault::Kind kind, std::size_t offset, std::uint8_t type_byte = 0) {
    fault_ = VdfFault{.kind = kind, .offset = offset, .type_byte = type_byte};
    return false;
  }

  std::string_view data_;
  std::size_t position_ = 0;
  std::array<std::size_t, kVdfMaxDepth + 1> size_hints_{};
  VdfFault fault_;
};

void append_little_endian(std::string& out, std::uint64_t bits, std::size_t size) {
  std::array<char, 8> bytes;
  for (std::size_t index = 0; index < size; ++index) {
    bytes[index] = static_cast<char>(bits >> (8 * index));
  }
  out.append(bytes.data(), size);
}

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without deduction for aggregates (the fuzzing build's clang).
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

/// At least the size of the map's bytes, and exactly that unless a text shrinks as Latin-1:
/// reserving it spares the output the copies and fresh pages of growing step by step.
std::size_t encoded_size_bound(const VdfMap& map) {
  std::size_t size = 1;  // the end byte
  for (const VdfItem& item : map) {
    size += 2 + item.key.text.size();  // the type byte, the key and its 0x00
    size += std::visit(Overloaded{[](const VdfMap& nested) { return encoded_size_bound(nested); },
                                  [](const VdfText& text) { return text.text.size() + 1; },
                                  [](const VdfWideString& wide) { return wide.bytes.size() + 2; },
                                  [](const auto& number) { return sizeof(number); }},
                       item.value);
  }
  return size;
}

void append_map(std::string& out, const VdfMap& map);

/// Appends the value bytes that follow an item's key.
struct ValueWriter {
  std::string& out;

  void operator()(const VdfMap& map) const { append_map(out, map); }
  void operator()(const VdfText& text) const {
    append_vdf_text(out, text);
    out.push_back('\0');
  }
  void operator()(const VdfWideString& wide) const {
    out += wide.bytes;
    out.append(2, '\0');
  }
  void operator()(std::int32_t number) const {
    append_little_endian(out, static_cast<std::uint32_t>(number), 4);
  }
  void operator()(VdfFloat number) const { append_little_endian(out, number.bits, 4); }
  void operator()(VdfPointer number) const { append_little_endian(out, number.value, 4); }
  void operator()(VdfColor number) const { append_little_endian(out, number.value, 4); }
  void operator()(std::uint64_t number) const { append_little_endian(out, number, 8); }
  void operator()(std::int64_t number) const {
    append_little_endian(out, static_cast<std::uint64_t>(number), 8);
  }
};

void append_map(std::string& out, const VdfMap& map) {
  for (const VdfItem& item : map) {
    out.push_back(static_cast<char>(kTypeBytes[item.value.index()]));
    append_vdf_text(out, item.key);
    out.push_back('\0');
    std::visit(ValueWriter{out}, item.value);
  }
  out.push_back(static_cast<char>(type::kEnd));
}

}  // namespace

core::Result<VdfMap> parse_binary_vdf(std::string_view bytes) { return Parser(bytes).root(); }

std::string encode_binary_vdf(const VdfMap& root) {
  std::string out;
  out.reserve(encoded_size_bound(root));
  append_map(out, root);
  return out;
}

}  // namespace tarnwick::steam
