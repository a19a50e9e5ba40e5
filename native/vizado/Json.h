// The capture program's own JSON value, reader and writer. The program links no library that
// has one, and the writer must keep replies valid whatever names hold: raw UTF-8 (the settings
// path separator "›" travels as its own bytes), control characters as \u00XX, and any invalid
// UTF-8 that reached a name replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vizado::json
{
class Value
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value boolean (bool b);
    static Value integer (int64_t n);
    static Value string (std::string s);
    static Value array();
    static Value object();

    Type type() const { return kind; }
    bool isNull() const { return kind == Type::Null; }
    bool isBool() const { return kind == Type::Bool; }
    bool isNumber() const { return kind == Type::Number; }
    bool isString() const { return kind == Type::String; }
    bool isArray() const { return kind == Type::Array; }
    bool isObject() const { return kind == Type::Object; }

    bool asBool() const { return flag; }
    double asDouble() const { return number; }
    // A number's text as it was read (or written by integer()), so that it can be echoed unchanged.
    const std::string& numberText() const { return text; }
    const std::string& asString() const { return text; }
    const std::vector<Value>& items() const { return elements; }
    const std::vector<std::pair<std::string, Value>>& members() const { return fields; }

    // Object member by key (the last one when a key repeats); nullptr when absent or not an object.
    const Value* find (std::string_view key) const;
    // Replaces the member of that key or appends it.
    Value& set (std::string_view key, Value v);
    Value& push (Value v);

    // Typed reads with the protocol's rule: the default applies when the member is missing or
    // holds another type.
    std::string stringOr (std::string_view key, std::string_view fallback) const;
    std::optional<int64_t> integerOf (std::string_view key) const;

private:
    friend class Reader;
    Type kind = Type::Null;
    bool flag = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> elements;
    std::vector<std::pair<std::string, Value>> fields;
};

// Parses one complete JSON text (surrounding white space allowed). Invalid UTF-8, raw control
// characters in strings, nesting deeper than 200 levels and trailing text fail.
std::optional<Value> parse (std::string_view text);

// Compact JSON on one line.
std::string write (const Value& v);
} // namespace vizado::json
