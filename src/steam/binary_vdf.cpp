#include "steam/binary_vdf.h"

#include <array>
#include <cstdint>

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
    type::kMap,   type::kString, type::kWideString, type::kInt32, type::kFloat,
    type::kPointer, type::kColor, type::kUInt64,    type::kInt64};

std::unexpected<VdfError> failure(VdfError::Kind kind, std::size_t offset,
                                  std::uint8_t type_byte = 0) {
  return std::unexpected(VdfError{.kind = kind, .offset = offset, .type_byte = type_byte});
}

class Parser {
 public:
  explicit Parser(std::string_view data) : data_(data) {}

  /// The items of a map whose contents start at the current position, `depth` levels below
  /// the root. Recursion goes one level per nested map, so never deeper than kVdfMaxDepth.
  std::expected<VdfMap, VdfError> map(int depth) {
    if (depth > kVdfMaxDepth) return failure(VdfError::Kind::nested_too_deep, position_);
    VdfMap items;
    while (position_ < data_.size()) {
      const auto type_byte = static_cast<std::uint8_t>(data_[position_++]);
      if (type_byte == type::kEnd) break;
      auto key = text_up_to_nul();
      if (!key) return std::unexpected(key.error());
      auto value = this->value(type_byte, depth);
      if (!value) return std::unexpected(value.error());
      items.push_back(VdfItem{decode_vdf_text(*key), std::move(*value)});
    }
    return items;
  }

 private:
  std::expected<VdfValue, VdfError> value(std::uint8_t type_byte, int depth) {
    switch (type_byte) {
      case type::kMap: return nested_map(depth + 1);
      case type::kString: return string();
      case type::kWideString: return wide_string();
      case type::kInt32: return fixed<4>([](std::uint64_t bits) -> VdfValue {
          return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        });
      case type::kFloat: return fixed<4>([](std::uint64_t bits) -> VdfValue {
          return VdfFloat{static_cast<std::uint32_t>(bits)};
        });
      case type::kPointer: return fixed<4>([](std::uint64_t bits) -> VdfValue {
          return VdfPointer{static_cast<std::uint32_t>(bits)};
        });
      case type::kColor: return fixed<4>([](std::uint64_t bits) -> VdfValue {
          return VdfColor{static_cast<std::uint32_t>(bits)};
        });
      case type::kUInt64: return fixed<8>([](std::uint64_t bits) -> VdfValue { return bits; });
      case type::kInt64: return fixed<8>([](std::uint64_t bits) -> VdfValue {
          return static_cast<std::int64_t>(bits);
        });
      default: return failure(VdfError::Kind::unknown_type, position_, type_byte);
    }
  }

  std::expected<VdfValue, VdfError> nested_map(int depth) {
    auto items = map(depth);
    if (!items) return std::unexpected(items.error());
    return VdfValue(std::move(*items));
  }

  std::expected<VdfValue, VdfError> string() {
    auto bytes = text_up_to_nul();
    if (!bytes) return std::unexpected(bytes.error());
    return VdfValue(decode_vdf_text(*bytes));
  }

  /// Ends at the first pair of 0x00 bytes; a pair at an odd distance from the start belongs to
  /// the value by its first byte, so that the value stays whole UTF-16 code units.
  std::expected<VdfValue, VdfError> wide_string() {
    const std::size_t start = position_;
    const std::size_t pair = data_.find(std::string_view("\0\0", 2), start);
    if (pair == std::string_view::npos) return failure(VdfError::Kind::truncated, start);
    const std::size_t end = pair + (pair - start) % 2;
    if (data_.size() - end < 2) return failure(VdfError::Kind::truncated, start);
    position_ = end + 2;
    return VdfValue(VdfWideString{std::string(data_.substr(start, end - start))});
  }

  /// Reads `Size` little-endian bytes and hands them to `make` as one number.
  template <std::size_t Size, class Make>
  std::expected<VdfValue, VdfError> fixed(Make make) {
    if (data_.size() - position_ < Size) return failure(VdfError::Kind::truncated, position_);
    std::uint64_t bits = 0;
    for (std::size_t index = Size; index-- > 0;) {
      bits = (bits << 8) | static_cast<std::uint8_t>(data_[position_ + index]);
    }
    position_ += Size;
    return make(bits);
  }

  /// The bytes from the current position to the next 0x00, which is stepped over.
  std::expected<std::string_view, VdfError> text_up_to_nul() {
    const std::size_t start = position_;
    const std::size_t nul = data_.find('\0', start);
    if (nul == std::string_view::npos) return failure(VdfError::Kind::truncated, start);
    position_ = nul + 1;
    return data_.substr(start, nul - start);
  }

  std::string_view data_;
  std::size_t position_ = 0;
};

void append_little_endian(std::string& out, std::uint64_t bits, std::size_t size) {
  for (std::size_t index = 0; index < size; ++index) {
    out.push_back(static_cast<char>(bits >> (8 * index)));
  }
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

std::expected<VdfMap, VdfError> parse_binary_vdf(std::string_view bytes) {
  return Parser(bytes).map(0);
}

std::string encode_binary_vdf(const VdfMap& root) {
  std::string out;
  append_map(out, root);
  return out;
}

}  // namespace tarnwick::steam
