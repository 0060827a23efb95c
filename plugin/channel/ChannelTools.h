// The one converter between JSON text and values for every channel component.
#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "plugin/channel/Visibility.h"

class TALVOR_CLASS_EXPORT ChannelTools {
  public:
    ChannelTools() = delete;

    // The value as single-line JSON (the pretty layout with its line breaks removed), or "" when
    // it is not a valid JSON container. Never fails.
    static std::string getJSONStringFromDictionary(const talvor::Value& value);
    // The parsed object or array; when that fails, parses again after escaping raw control
    // characters and "/"; an absent or unparsable text gives an empty dictionary.
    static talvor::Value getDictionaryFromJSONString(const talvor::Text& text);
};
