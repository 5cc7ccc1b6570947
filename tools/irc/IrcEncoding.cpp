/*
 * Converts between UTF-8 and the network's encoding with ICU, going through UTF-16 in both
 * directions. A WireEncoding keeps only the converter's name and opens a fresh converter in every
 * Decode and Encode, so no converter state carries over between calls. For ISO-2022-JP, Encode
 * first widens half-width katakana with NFKC. EncodeSplit cuts text only at character boundaries
 * and uses a binary search to find the longest run whose encoded form fits a byte budget.
 */
#include "irc/IrcEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "platform/Platform.h"

namespace zr2chat::irc {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The U+FF61–U+FF9F block, which includes the half-width voiced marks and punctuation.
bool IsHalfWidthKana(char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

// ISO-2022-JP has no half-width katakana: widen them, joining voiced marks (ﾀﾞ becomes ダ, not タ゛).
std::u16string WidenKatakana(const std::u16string& text) {
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&error);
  // Text with no half-width katakana, or with NFKC unavailable, is returned unchanged.
  if (U_FAILURE(error) || std::none_of(text.begin(), text.end(), IsHalfWidthKana)) return text;
  std::u16string out;
  // The text is split into runs of half-width and other characters, and only the half-width runs
  // are normalized. NFKC would otherwise also change other compatibility characters, such as
  // full-width Latin letters.
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && IsHalfWidthKana(text[end]) == IsHalfWidthKana(text[at])) ++end;
    if (!IsHalfWidthKana(text[at])) {
      out.append(text, at, end - at);
    } else {
      std::u16string wide(2 * (end - at), u'\0');  // each half-width character widens to one or two
      error = U_ZERO_ERROR;
      const int32_t length = unorm2_normalize(nfkc, text.data() + at, static_cast<int32_t>(end - at), wide.data(),
                                              static_cast<int32_t>(wide.size()), &error);
      // On any failure the whole text goes out unwidened.
      if (U_FAILURE(error)) return text;
      out.append(wide, 0, static_cast<size_t>(length));
    }
    at = end;
  }
  return out;
}

Converter OpenConverter(const std::string& name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &error));
  // Only a real failure discards the converter; ICU warnings such as an ambiguous alias still give
  // a working one.
  if (U_FAILURE(error)) converter.reset();
  // A character the network cannot carry goes out as a close one where ICU knows it, not as a substitute.
  if (converter) ucnv_setFallback(converter.get(), true);
  return converter;
}

// The first call only measures the output length, and the second converts after the error is
// reset. Ill-formed bytes become U+FFFD, and a failure gives an empty string.
std::u16string FromUtf8(std::string_view text) {
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
  std::u16string out(static_cast<size_t>(length), u'\0');
  error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &error);
  return U_FAILURE(error) ? std::u16string() : out;
}

// Byte length of the UTF-8 character starting with `lead`; a stray byte counts as one character.
size_t CharacterLength(std::string_view text, size_t at) {
  // A stray continuation byte (0x80–0xBF) counts as one character. For example, C3 A9 gives 2, but
  // C3 followed by 'a' gives 1.
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

std::optional<WireEncoding> WireEncoding::Open(const std::string& name) {
  UErrorCode error = U_ZERO_ERROR;
  const Converter converter = OpenConverter(name);
  if (!converter) return std::nullopt;
  WireEncoding encoding(name);
  // ucnv_getName returns ICU's canonical name, so every alias of ISO-2022-JP matches this prefix.
  encoding.widenKatakana_ = std::string_view(ucnv_getName(converter.get(), &error)).starts_with("ISO_2022,locale=ja");
  return encoding;
}

std::string WireEncoding::Decode(std::string_view wire) const {
  const Converter converter = OpenConverter(name_);
  if (!converter || wire.empty()) return {};
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length =
      ucnv_toUChars(converter.get(), nullptr, 0, wire.data(), static_cast<int32_t>(wire.size()), &error);
  std::u16string text(static_cast<size_t>(length), u'\0');
  error = U_ZERO_ERROR;
  // The measuring pass leaves state in the converter, which must be reset before the real
  // conversion. Empty input has already returned "".
  ucnv_resetToUnicode(converter.get());
  ucnv_toUChars(converter.get(), text.data(), length, wire.data(), static_cast<int32_t>(wire.size()), &error);
  return U_FAILURE(error) ? std::string() : zr2::platform::TextToUtf8(text);
}

std::string WireEncoding::Encode(std::string_view utf8) const {
  const Converter converter = OpenConverter(name_);
  std::u16string text = FromUtf8(utf8);
  if (widenKatakana_) text = WidenKatakana(text);
  if (!converter || text.empty()) return {};
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length =
      ucnv_fromUChars(converter.get(), nullptr, 0, text.data(), static_cast<int32_t>(text.size()), &error);
  std::string wire(static_cast<size_t>(length), '\0');
  error = U_ZERO_ERROR;
  // The same reset is needed here: the measuring pass can leave a shift state behind.
  ucnv_resetFromUnicode(converter.get());
  ucnv_fromUChars(converter.get(), wire.data(), length, text.data(), static_cast<int32_t>(text.size()), &error);
  return U_FAILURE(error) ? std::string() : wire;
}

std::vector<std::string> EncodeSplit(const WireEncoding& encoding, std::string_view wireHead, std::string_view utf8Text,
                                     size_t limit) {
  // The budget is zero when the head alone reaches the limit; each line then still takes one
  // character.
  const size_t budget = limit > wireHead.size() ? limit - wireHead.size() : 0;
  std::vector<size_t> starts;  // byte offset of every character, then the end
  // For example, "aé" gives the offsets 0, 1, and 3 at the end.
  for (size_t at = 0; at < utf8Text.size(); at += CharacterLength(utf8Text, at)) starts.push_back(at);
  starts.push_back(utf8Text.size());
  const size_t characters = starts.size() - 1;

  std::vector<std::string> lines;
  size_t first = 0;
  // do-while: empty text still yields one line holding the head alone.
  do {
    auto encoded = [&](size_t count) {
      return encoding.Encode(utf8Text.substr(starts[first], starts[first + count] - starts[first]));
    };
    size_t take = characters - first;
    std::string piece = encoded(take);
    if (piece.size() > budget) {
      // The longest run of characters that fits; at least one, so that the text always advances.
      size_t fits = 1, tooMany = take;
      while (tooMany - fits > 1) {
        const size_t middle = fits + (tooMany - fits) / 2;
        (encoded(middle).size() <= budget ? fits : tooMany) = middle;
      }
      take = fits;
      // Looks back over the last quarter of the run for a blank or comma and cuts just after it.
      // With take 20, it checks counts 20 down to 16; with take 3, it checks nothing.
      for (size_t count = take; count > take - take / 4 && count > 1; --count) {
        const char last = utf8Text[starts[first + count - 1]];
        if (last == ' ' || last == ',') {
          take = count;
          break;
        }
      }
      piece = encoded(take);
    }
    lines.push_back(std::string(wireHead) + piece);
    first += take;
  } while (first < characters);
  return lines;
}

}  // namespace zr2chat::irc
