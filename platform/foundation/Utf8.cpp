/*
 * Decodes and encodes UTF-8 one character at a time. decode sorts the bytes at a position into a
 * character or an ill-formed part. isValid, repair and fromUtf16 walk a text by the length each
 * Step reports, and append writes code points back out. Step::length is at least one, so every
 * walk moves forward and ends.
 */
#include "platform/foundation/Utf8.h"

namespace talvor::utf8 {

Step decode(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true, false};
    // The allowed range of the second byte depends on the lead (no overlong forms, no
    // surrogates, nothing past U+10FFFF).
    std::size_t length = 0;
    // low and high bound only the second byte. E0 needs A0..BF, so the overlong E0 80 80 stops at
    // k == 1 and comes back as one ill-formed byte.
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) return {};
    // Checked before the loop because ED caps the second byte at 9F. Without it, ED A0 80 would
    // come back as three one-byte parts, and so three U+FFFD, instead of one.
    if (lead == 0xED && at + 2 < bytes.size() && byte(at + 1) >= 0xA0 && byte(at + 1) <= 0xBF &&
        byte(at + 2) >= 0x80 && byte(at + 2) <= 0xBF)
        return {0, 3, false, true};
    std::size_t k = 1;
    while (k < length && at + k < bytes.size()) {
        const unsigned char b = byte(at + k);
        const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        // Six payload bits come from each continuation byte: E2 82 AC gives 0x2, then 0x82, then
        // 0x20AC.
        c = (c << 6) | (b & 0x3F);
        ++k;
    }
    if (k == length) return {c, length, true, false};
    // A sequence cut short, by a bad byte or by the end of the text, reports the k bytes that were
    // acceptable. E2 82 at the end is one ill-formed part of two bytes.
    return {0, k, false, false};
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Step step = decode(bytes, i);
        if (!step.wellFormed) return false;
        i += step.length;
    }
    return true;
}

std::string repair(std::string_view bytes) {
    // Valid text is copied as it stands, without the byte-by-byte rebuild below.
    if (isValid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Step step = decode(bytes, i);
        if (step.wellFormed)
            out.append(bytes.substr(i, step.length));
        else
            out += kReplacement;
        i += step.length;
    }
    return out;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            append(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += kReplacement;
        } else {
            append(out, c);
        }
    }
    return out;
}

}  // namespace talvor::utf8
