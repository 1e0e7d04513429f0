/*
 * Decodes UTF-8 names one character at a time, lowers each, folds accents onto base letters and
 * compares the resulting tokens for NameOrder's list order; lowercased reuses the same decoding
 * and lowering and re-encodes the result. Malformed bytes are carried as code points above the
 * Unicode range, so they never equal a real character and encode writes them back unchanged.
 * Tokens walks a text and yields either a whole ASCII digit run or one decoded character with its
 * group, base letter and lowered form. compare pulls tokens from both names in step and decides on
 * group, then on number value or base letter, keeping the first accent difference as the last
 * tiebreak.
 */
#include "Platform/NameOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sashwright {

namespace {

// Bytes that do not form a character are kept apart from every real code point.
constexpr char32_t malformedBase = 0x110000;

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decode(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    // A malformed lead byte such as 0xFF becomes 0x1100FF and is consumed alone, so decoding
    // resumes at the very next byte.
    const Decoded malformed{malformedBase + lead, 1};
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // The lead's high bits fix the sequence length and its payload bits; `smallest` rejects
    // overlong forms, so C0 80, which decodes to 0 (below 0x80), reads as malformed.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return malformed;
    }
    // A sequence cut off by the end of the text is malformed, and only its lead byte is consumed.
    if (at + length > text.size()) {
        return malformed;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, with length 2.
    for (std::size_t index = 1; index < length; ++index) {
        const unsigned char next = byte(at + index);
        if ((next & 0xC0) != 0x80) {
            return malformed;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Surrogates and values past 0x10FFFF are not characters, so they also fall back to one
    // malformed byte.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return malformed;
    }
    return {value, length};
}

void encode(char32_t codePoint, std::string& out) {
    // Undoes decode's malformed mapping by writing the original byte back.
    if (codePoint >= malformedBase) {
        out.push_back(static_cast<char>(codePoint - malformedBase));
    } else if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool isEven(char32_t c) {
    return c % 2 == 0;
}

// Lowers only the ranges tested below; any other code point, malformed ones included, comes back
// unchanged.
char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + 0x20;
    }
    if (c < 0xC0) {
        return c;
    }
    // Capitals from 0xC0 through 0xDE sit 0x20 below their small letters; 0xD7 is the one value in
    // that span left as is.
    if (c <= 0xDE) {
        return c == 0xD7 ? c : c + 0x20;
    }
    if (c == 0x130) {
        return U'i';
    }
    // Latin Extended-A pairs its capitals and small letters, the capital first, except where
    // a lone letter shifts the pairing.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return isEven(c) ? c + 1 : c;
    }
    // In these spans the capital is odd: 0x139 lowers to 0x13A, while the even 0x13A stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return isEven(c) ? c : c + 1;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    // Greek.
    if (c == 0x386) {
        return 0x3AC;
    }
    if (c >= 0x388 && c <= 0x38A) {
        return c + 0x25;
    }
    if (c == 0x38C) {
        return 0x3CC;
    }
    if (c == 0x38E || c == 0x38F) {
        return c + 0x3F;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
        return c + 0x20;
    }
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F) {
        // The first sixteen capitals here sit 0x50 below their small forms, and the next
        // thirty-two sit 0x20 below.
        return c + 0x50;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    return c;
}

struct BaseLetter {
    char32_t first;
    char32_t last;
    char32_t base;
};

// Small accented Latin letters and the letter they sort beside.
constexpr std::array<BaseLetter, 33> baseLetters{{
    {0xDF, 0xDF, U's'},   {0xE0, 0xE6, U'a'},   {0xE7, 0xE7, U'c'},   {0xE8, 0xEB, U'e'},
    {0xEC, 0xEF, U'i'},   {0xF0, 0xF0, U'd'},   {0xF1, 0xF1, U'n'},   {0xF2, 0xF6, U'o'},
    {0xF8, 0xF8, U'o'},   {0xF9, 0xFC, U'u'},   {0xFD, 0xFD, U'y'},   {0xFF, 0xFF, U'y'},
    {0x100, 0x105, U'a'}, {0x106, 0x10D, U'c'}, {0x10E, 0x111, U'd'}, {0x112, 0x11B, U'e'},
    {0x11C, 0x123, U'g'}, {0x124, 0x127, U'h'}, {0x128, 0x133, U'i'}, {0x134, 0x135, U'j'},
    {0x136, 0x138, U'k'}, {0x139, 0x142, U'l'}, {0x143, 0x14B, U'n'}, {0x14C, 0x153, U'o'},
    {0x154, 0x159, U'r'}, {0x15A, 0x161, U's'}, {0x162, 0x167, U't'}, {0x168, 0x173, U'u'},
    {0x174, 0x175, U'w'}, {0x176, 0x178, U'y'}, {0x179, 0x17E, U'z'}, {0x17F, 0x17F, U's'},
    {0xFE, 0xFE, U't'},
}};

// Scans the table in order and returns the base of the first range holding the code point; a
// lowered letter outside every range is its own base, so 'q' stays 'q'.
char32_t baseLetter(char32_t lowered) {
    for (const auto& entry : baseLetters) {
        if (lowered >= entry.first && lowered <= entry.last) {
            return entry.base;
        }
    }
    return lowered;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Spaces, punctuation and symbols, then numbers, then letters (and everything else).
enum class Group { separator, number, letter };

// Expects a lowered code point, so 'A' has already become 'a'. ASCII other than digits and
// letters, 0x80 through 0xBF, 0xD7 and 0xF7 are separators; everything else, malformed bytes
// included, counts as a letter.
Group groupOf(char32_t lowered) {
    if (isDigit(lowered)) {
        return Group::number;
    }
    if (lowered < 0x80) {
        return (lowered >= U'a' && lowered <= U'z') ? Group::letter : Group::separator;
    }
    if (lowered < 0xC0 || lowered == 0xD7 || lowered == 0xF7) {
        return Group::separator;
    }
    return Group::letter;
}

// One unit of comparison: a single character, or a whole run of digits.
struct Token {
    Group group = Group::separator;
    char32_t primary = 0;   // base letter, or the character itself
    char32_t secondary = 0; // the lower-cased character, accents included
    // Set only for number tokens; it views the compared text, which must outlive the token.
    std::string_view digits;
};

// Walks one text front to back; the viewed text must outlive it, and next may be called only while
// atEnd is false.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ >= text_.size(); }

    Token next() {
        Token token;
        // Digit runs are found byte by byte before decoding, since ASCII digits never occur inside
        // a multi-byte sequence; the whole run becomes one token so that it compares by value.
        if (isDigit(static_cast<unsigned char>(text_[at_]))) {
            std::size_t end = at_;
            while (end < text_.size() && isDigit(static_cast<unsigned char>(text_[end]))) {
                ++end;
            }
            token.group = Group::number;
            token.digits = text_.substr(at_, end - at_);
            at_ = end;
            return token;
        }
        auto [codePoint, length] = decode(text_, at_);
        at_ += length;
        const char32_t lowered = lower(codePoint);
        token.group = groupOf(lowered);
        // Only letters fold to a base letter; separators compare by their lowered code point.
        token.primary = token.group == Group::letter ? baseLetter(lowered) : lowered;
        token.secondary = lowered;
        return token;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

int sign(bool less) {
    return less ? -1 : 1;
}

// Leading zeros are dropped; a longer run is then the larger number, and equal lengths compare
// digit by digit: "9" against "10" gives -1, "007" against "7" gives 0, and "000" strips to empty
// and ties with "0".
int compareNumbers(std::string_view a, std::string_view b) {
    auto significant = [](std::string_view digits) {
        auto first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    const auto x = significant(a);
    const auto y = significant(b);
    if (x.size() != y.size()) {
        return sign(x.size() < y.size());
    }
    const int order = x.compare(y);
    return order == 0 ? 0 : sign(order < 0);
}

} // namespace

int NameOrder::compare(std::string_view a, std::string_view b) {
    Tokens left(a);
    Tokens right(b);
    // Accents only decide between names that are otherwise alike.
    int accentOrder = 0;
    while (!left.atEnd() && !right.atEnd()) {
        const Token x = left.next();
        const Token y = right.next();
        if (x.group != y.group) {
            // The enum order puts separators before numbers before letters, so "App 1" comes
            // before "App A" at the third token.
            return sign(x.group < y.group);
        }
        if (x.group == Group::number) {
            if (int order = compareNumbers(x.digits, y.digits); order != 0) {
                return order;
            }
            continue;
        }
        // Case is gone and accents fold away here, so "É" and "e" share the primary 'e' and
        // comparison goes on to the next token.
        if (x.primary != y.primary) {
            return sign(x.primary < y.primary);
        }
        // Only the first accent difference is kept: "résumé" against "resume" records 1 at the
        // first é, which decides only when nothing later differs in base letter, number or length.
        if (accentOrder == 0 && x.secondary != y.secondary) {
            accentOrder = sign(x.secondary < y.secondary);
        }
    }
    // When one name runs out first, the shorter comes first regardless of any accent difference so
    // far: "App" before "Apple".
    if (left.atEnd() != right.atEnd()) {
        return left.atEnd() ? -1 : 1;
    }
    return accentOrder;
}

// Each character is decoded, lowered and re-encoded; malformed bytes pass through unchanged, and
// the byte length can shrink, since 0x130 takes two bytes but 'i' only one.
std::string NameOrder::lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto [codePoint, length] = decode(text, at);
        encode(lower(codePoint), out);
        at += length;
    }
    return out;
}

} // namespace sashwright
