#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace dbengine::detail {

// A Like pattern of the query dialect: * any run, ? one character, # one digit,
// [abc] / [a-z] / [!abc] one character of (not of) a set; everything else literal.
// Matching ignores case.
class LikePattern {
public:
    // Nothing for a malformed pattern (a "[" without "]").
    static std::optional<LikePattern> compile(QStringView pattern);
    bool matches(QStringView value) const;

private:
    enum class Kind { AnyRun, One, Digit, Set, Literal };
    struct Range {
        char32_t low;
        char32_t high;
    };
    struct Token {
        Kind kind = Kind::Literal;
        char32_t ch = 0;      // Literal, folded
        bool negated = false; // Set
        QList<Range> ranges;  // Set, folded
    };
    bool matchesOne(const Token& token, char32_t c) const;

    QList<Token> tokens_;
};

} // namespace dbengine::detail
