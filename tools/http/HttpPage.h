// The one page the web service serves: roll in the browser against this same server.
#pragma once
#include <string_view>

namespace zr2chat::http {

// page/index.html with page/style.css and page/app.js inline, built in at build time; it only talks
// to the server it came from, and places texts from the server with textContent only, never
// parsing them as HTML.
std::string_view PageHtml();

}  // namespace zr2chat::http
