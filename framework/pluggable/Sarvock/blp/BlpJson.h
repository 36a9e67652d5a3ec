#pragma once
// JSON over wide text for the driver-status documents. Parsing never throws;
// writing is compact with members in name order and ends in a line feed, so
// that equal content gives equal text.
#include <json/json.h>

#include <cstdint>
#include <string>

namespace blp_json {

bool Parse(const std::wstring& text, Json::Value& root);
std::wstring Write(const Json::Value& value);
std::wstring ToWide(const std::string& utf8);
// An integer, a boolean or a real number that fits a signed 32-bit integer.
bool ReadInt32(const Json::Value& value, int32_t& out);
std::wstring Lower(std::wstring text);

}  // namespace blp_json
