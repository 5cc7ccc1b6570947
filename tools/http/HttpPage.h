// The one page the web service serves: roll in the browser against this same server.
#pragma once
#include <string_view>

namespace zr2chat::http {

// HTML with its script and style inline; it only talks to the server it came from.
std::string_view PageHtml();

}  // namespace zr2chat::http
