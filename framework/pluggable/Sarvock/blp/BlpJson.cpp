#include "BlpJson.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <memory>
#include <sstream>

#include "CodePage.h"

namespace blp_json {

bool Parse(const std::wstring& text, Json::Value& root)
{
    std::string utf8;
    if (Failed(NS_StringUtils::WideToMultiByte(text, utf8, CP_UTF8)))
        return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(utf8.data(), utf8.data() + utf8.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

std::wstring Write(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return ToWide(Json::writeString(builder, value) + "\n");
}

std::wstring ToWide(const std::string& utf8)
{
    std::wstring wide;
    NS_StringUtils::MultiByteToWide(utf8, wide, CP_UTF8);
    return wide;
}

bool ReadInt32(const Json::Value& value, int32_t& out)
{
    if (value.isBool()) {
        out = value.asBool() ? 1 : 0;
        return true;
    }
    if (value.isInt()) {
        out = value.asInt();
        return true;
    }
    if (value.isDouble()) {
        const double number = value.asDouble();
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(number);
            return true;
        }
    }
    return false;
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

}  // namespace blp_json
