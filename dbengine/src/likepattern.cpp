/*
 * Compiles a Like pattern into a list of tokens and matches values against it. Pattern and value
 * pass through the same case folding into code points, so matching compares plain numbers.
 * likeMatches does both steps on each call and passes on the empty result of a malformed pattern.
 */
#include "likepattern.h"

#include "dbengine/querytranslator.h"

#include <QChar>
#include <QString>

namespace dbengine::detail {

namespace {

// Folds one code point to exactly one, so folding does not change how many characters "?" or a set
// has to cover.
char32_t fold(char32_t c) {
    return QChar::toCaseFolded(c);
}

std::u32string foldedCodePoints(QStringView text) {
    std::u32string out;
    out.reserve(static_cast<size_t>(text.size()));
    // Goes by code points, not UTF-16 units, so a character outside the basic plane is one
    // character for "?".
    for (char32_t c : text.toUcs4())
        out.push_back(fold(c));
    return out;
}

} // namespace

std::optional<LikePattern> LikePattern::compile(QStringView pattern) {
    const std::u32string cps = foldedCodePoints(pattern);
    LikePattern result;
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        Token token;
        if (c == U'*') {
            token.kind = Kind::AnyRun;
        } else if (c == U'?') {
            token.kind = Kind::One;
        } else if (c == U'#') {
            token.kind = Kind::Digit;
        } else if (c == U'[') {
            size_t j = i + 1;
            token.kind = Kind::Set;
            if (j < cps.size() && cps[j] == U'!') {
                token.negated = true;
                ++j;
            }
            const size_t setStart = j;
            while (j < cps.size() && cps[j] != U']') {
                char32_t low = cps[j];
                char32_t high = low;
                // "a-z" is a range; a "-" first or last stands for itself.
                if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
                    high = cps[j + 2];
                    j += 2;
                }
                // The bounds are already folded. A reversed range such as "[z-a]" makes the whole
                // pattern malformed.
                if (high < low)
                    return std::nullopt;
                token.ranges.append({low, high});
                ++j;
            }
            if (j >= cps.size())
                return std::nullopt;
            // Stops on the "]", and the loop's own step moves past it.
            i = j;
            // "[]" stands for nothing, "[!]" for any one character.
            if (j == setStart && !token.negated)
                continue;
        } else {
            token.kind = Kind::Literal;
            token.ch = c;
        }
        result.tokens_.append(std::move(token));
    }
    return result;
}

bool LikePattern::matchesOne(const Token& token, char32_t c) const {
    switch (token.kind) {
    case Kind::One:
        return true;
    case Kind::Digit:
        // Only ASCII digits; digits of other scripts do not match "#".
        return c >= U'0' && c <= U'9';
    case Kind::Literal:
        return token.ch == c;
    case Kind::Set: {
        bool inSet = false;
        for (const Range& r : token.ranges) {
            if (c >= r.low && c <= r.high) {
                inSet = true;
                break;
            }
        }
        // With no ranges inSet stays false, so a negated empty set accepts every character.
        return inSet != token.negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

bool LikePattern::matches(QStringView value) const {
    const std::u32string text = foldedCodePoints(value);
    const qsizetype n = static_cast<qsizetype>(text.size());
    const qsizetype m = tokens_.size();
    qsizetype i = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starI = 0;
    // Greedy match with one back-tracking point: enough because every other token
    // takes exactly one character.
    while (i < n) {
        if (p < m && tokens_[p].kind == Kind::AnyRun) {
            // The run starts out empty. A later star replaces this point, since whatever an
            // earlier one could still absorb the later one can absorb too.
            starP = p++;
            starI = i;
        } else if (p < m && matchesOne(tokens_[p], text[static_cast<size_t>(i)])) {
            ++p;
            ++i;
        } else if (starP >= 0) {
            // The last star takes one more character and the tokens after it start over. For "*ab"
            // on "aab", "a" matches at 0, "b" fails at 1, the star takes the first "a", and "ab"
            // then matches from 1.
            p = starP + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    // The text is used up, and only stars can match nothing. An empty pattern therefore matches
    // only an empty value.
    while (p < m && tokens_[p].kind == Kind::AnyRun)
        ++p;
    return p == m;
}

} // namespace dbengine::detail

namespace dbengine {

std::optional<bool> likeMatches(QStringView pattern, QStringView value) {
    const auto compiled = detail::LikePattern::compile(pattern);
    if (!compiled)
        return std::nullopt;
    return compiled->matches(value);
}

} // namespace dbengine
