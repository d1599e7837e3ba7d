#include "core/json/codec.h"

namespace velmaro::json {

nlohmann::ordered_json to_ordered(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& e : value) out.push_back(to_ordered(e));
      return out;
    }
    case nlohmann::json::value_t::object: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = to_ordered(it.value());
      return out;
    }
    case nlohmann::json::value_t::null: return nullptr;
    case nlohmann::json::value_t::boolean: return value.get<bool>();
    case nlohmann::json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_float: return value.get<double>();
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>();
    default: return nullptr;
  }
}

}  // namespace velmaro::json

namespace velmaro::json::detail {

bool number_of_value(const nlohmann::json& v, Number& out) {
  switch (v.type()) {
    case nlohmann::json::value_t::number_unsigned:
      out.kind = Number::Kind::Unsigned;
      out.u = v.get<std::uint64_t>();
      return true;
    case nlohmann::json::value_t::number_integer: {
      auto i = v.get<std::int64_t>();
      if (i >= 0) {
        out.kind = Number::Kind::Unsigned;
        out.u = static_cast<std::uint64_t>(i);
      } else {
        out.kind = Number::Kind::Signed;
        out.i = i;
      }
      return true;
    }
    case nlohmann::json::value_t::number_float:
      out.kind = Number::Kind::Float;
      out.f = v.get<double>();
      return true;
    default:
      return false;
  }
}

bool f32_from_number(const Number& n, float& out, std::string& error) {
  switch (n.kind) {
    case Number::Kind::Unsigned: out = static_cast<float>(n.u); return true;
    case Number::Kind::Signed: out = static_cast<float>(n.i); return true;
    case Number::Kind::Float: break;
  }
  float narrowed = static_cast<float>(n.f);
  if (!std::isfinite(narrowed)) {
    error = invalid_value(found_float(n.f), "f32");
    return false;
  }
  out = narrowed;
  return true;
}

bool enum_index_of(std::span<const std::string_view> names, std::string_view name, std::size_t& index,
                   std::string& error) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      index = i;
      return true;
    }
  }
  error = unknown_variant(name, names);
  return false;
}

// {"light":null}            "light"
bool enum_read_text(TextReader& in, std::span<const std::string_view> names, std::size_t& index) {
  int c = in.peek_non_blank();
  if (c == -1) return in.fail_at_peek("EOF while parsing a value");
  std::string name;
  std::string error;
  if (c == '"') {
    in.eat();
    if (!in.parse_string_body(name)) return false;
    if (!enum_index_of(names, name, index, error)) {
      in.fail(std::move(error));
      return in.fix_position();
    }
    return true;
  }
  if (c != '{') return in.fail_at_peek("expected value");

  if (!in.enter_nesting()) return false;
  in.eat();
  int k = in.peek_non_blank();
  if (k == -1) return in.fail_at_peek("EOF while parsing a value");
  if (k == '}') return in.fail_at_peek("expected value");
  if (k != '"') return in.fail_at_peek("key must be a string");
  in.eat();
  if (!in.parse_string_body(name)) return false;
  if (!enum_index_of(names, name, index, error)) {
    in.fail(std::move(error));
    return in.fix_position();
  }
  if (!in.read_colon()) return false;
  int v = in.peek_non_blank();
  if (v == -1) return in.fail_at_peek("EOF while parsing a value");
  if (v != 'n') return in.peek_invalid_type("unit");
  in.eat();
  if (!in.parse_ident("ull")) return false;
  in.leave_nesting();
  int close = in.peek_non_blank();
  if (close == '}') {
    in.eat();
    return true;
  }
  if (close == -1) return in.fail_here("EOF while parsing an object");
  return in.fail_here("expected value");
}

bool enum_read_value(const nlohmann::json& in, std::span<const std::string_view> names, std::size_t& index,
                     std::string& error) {
  if (in.is_string()) return enum_index_of(names, in.get_ref<const std::string&>(), index, error);
  if (in.is_object()) {
    if (in.size() != 1) {
      error = invalid_value(found_map(), "map with a single key");
      return false;
    }
    auto it = in.begin();
    if (!enum_index_of(names, it.key(), index, error)) return false;
    if (!it.value().is_null()) {
      error = invalid_type(found_value(it.value()), "unit");
      return false;
    }
    return true;
  }
  error = invalid_type(found_value(in), "string or map");
  return false;
}

}  // namespace velmaro::json::detail
