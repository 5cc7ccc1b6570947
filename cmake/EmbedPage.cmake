# The web service's page as one HTML file, its style and script inline (the page's content policy
# allows nothing else), compiled in as bytes.
#   cmake -DPAGE=<folder of index.html, style.css and app.js> -DOUT=<file.cpp> -P EmbedPage.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/style.css style)
file(READ ${PAGE}/app.js script)
set(style_link "<link rel=\"stylesheet\" href=\"style.css\">")
set(script_link "<script src=\"app.js\"></script>")
foreach(link IN ITEMS style_link script_link)
  string(FIND "${html}" "${${link}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE}/index.html: no ${${link}}")
  endif()
endforeach()
string(REPLACE "${style_link}" "<style>\n${style}</style>" html "${html}")
string(REPLACE "${script_link}" "<script>\n${script}</script>" html "${html}")
file(WRITE ${OUT}.html "${html}")
file(READ ${OUT}.html bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Generated from tools/http/page; edit those files, not this one.
#include \"http/HttpPage.h\"

namespace zr2chat::http {
namespace {
constexpr unsigned char kPage[${size}] = {
${bytes}};
}  // namespace

std::string_view PageHtml() { return {reinterpret_cast<const char*>(kPage), sizeof kPage}; }

}  // namespace zr2chat::http
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new ${OUT}.html)
