/*
 * Turns the text of a query, or of a bare condition, into SQLite SQL with numbered parameters,
 * checked against the given table definitions. The Lexer first splits the whole text into tokens;
 * the Parser then walks them once by recursive descent and writes SQL as it goes. Names in the SQL
 * are the quoted ones of the table definition, and compared values go into a parameter list,
 * leaving only ?1, ?2 and so on in the text. The first failure ends the work and comes back as an
 * Error with a Russian message. TranslatedQuery::sql() later joins the translated pieces into one
 * statement.
 */
#include "dbengine/querytranslator.h"

#include "connection.h"
#include "likepattern.h"
#include "values.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace dbengine {

namespace {

// Keywords have no kind of their own: SELECT, AND, NULL and the rest arrive as Name, and the
// Parser tells them apart by position and spelling.
enum class Tok {
    End,
    Name,
    Number,
    String,
    Hash,
    Star,
    Comma,
    LParen,
    RParen,
    Semicolon,
    Minus,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
};

// The value is an owned copy with quotes, brackets or # signs removed, while pos and length span
// the source including them, so that messages can show what was typed.
struct Token {
    Tok kind = Tok::End;
    QString value; // name, string content, number text or the text between # signs
    qsizetype pos = 0;
    qsizetype length = 0;
    // Set for a name written in [ ]; such a name is never taken for a keyword.
    bool bracketed = false;
};

// Bounds the recursion of the Parser, and with it the stack a long run of "(" or NOT can use.
// Levels 0 to 64 pass, so 64 nested brackets are accepted and the 65th is refused.
constexpr int kMaxDepth = 64;
// A condition alone is held tighter than a whole query: the programs wrap it into their own
// query (another level), and SQLite refuses an expression tree deeper than 1000, which a chain
// of about that many comparisons already is.
constexpr int kMaxConditionDepth = 32;
// The 500th comparison still passes and the 501st is refused, which leaves about half of SQLite's
// depth for the query wrapped around the condition.
constexpr int kMaxConditionComparisons = 500;
constexpr qsizetype kShownLength = 40;

// Shortens source text for messages: 40 characters stay as they are, 41 become the first 40 plus
// "...".
QString shown(QStringView text) {
    if (text.size() <= kShownLength)
        return text.toString();
    return text.left(kShownLength).toString() + QStringLiteral("...");
}

Error syntaxError(const QString& message) {
    return makeError(ErrorCode::QuerySyntax, QStringLiteral("Ошибка в запросе: ") + message);
}

// Works for one pass only, since pos_ is never set back. It stops at the first bad token, so the
// Parser sees either a complete token list or nothing.
class Lexer {
public:
    explicit Lexer(QStringView text) : text_(text) {}

    Result<QList<Token>> run() {
        QList<Token> tokens;
        for (;;) {
            while (pos_ < text_.size() && text_[pos_].isSpace())
                ++pos_;
            if (pos_ >= text_.size()) {
                // The closing End token is added even for empty text. The Parser relies on it:
                // peek() reads the list without a bounds check and advance() stops there.
                tokens.append(Token{Tok::End, {}, pos_, 0, false});
                return tokens;
            }
            auto token = next();
            if (!token)
                return token.error();
            tokens.append(std::move(token).value());
        }
    }

private:
    // Called with pos_ on a character that is not a space. Each successful branch moves pos_ past
    // what it consumed, which is what makes the loop in run() finish.
    Result<Token> next() {
        const qsizetype start = pos_;
        const QChar c = text_[pos_];
        auto simple = [&](Tok kind, qsizetype length) {
            pos_ += length;
            return Token{kind, text_.mid(start, length).toString(), start, length, false};
        };
        // Letters of any script count, so Cyrillic names work without brackets. A digit cannot
        // start a name but may follow, as in Field1.
        if (c.isLetter() || c == QLatin1Char('_')) {
            while (pos_ < text_.size() &&
                   (text_[pos_].isLetterOrNumber() || text_[pos_] == QLatin1Char('_')))
                ++pos_;
            return Token{Tok::Name, text_.mid(start, pos_ - start).toString(), start, pos_ - start,
                         false};
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = text_.indexOf(QLatin1Char(']'), pos_ + 1);
            if (close < 0)
                return syntaxError(
                    QStringLiteral("не закрыта скобка имени: \"%1\"").arg(shown(text_.mid(start))));
            // The inside is kept as written, spaces included, so "[ a ]" and "[a]" are different
            // names. A "[" inside usually means an earlier bracket was left open, so it is refused
            // here with the text up to the "]".
            const QStringView name = text_.mid(pos_ + 1, close - pos_ - 1);
            if (name.trimmed().isEmpty() || name.contains(QLatin1Char('[')))
                return syntaxError(QStringLiteral("недопустимое имя \"%1\"")
                                       .arg(shown(text_.mid(start, close - start + 1))));
            pos_ = close + 1;
            return Token{Tok::Name, name.toString(), start, pos_ - start, true};
        }
        if (c.isDigit()) {
            // isDigit() also accepts digits of other scripts, while the loops below take only 0 to
            // 9.
            if (c.unicode() > 0x7f)
                return unexpected(start);
            while (pos_ < text_.size() && isAsciiDigit(text_[pos_]))
                ++pos_;
            // The point belongs to the number only if a digit follows. "1.5" is read whole; in
            // "1." the point stays unread and the check after the exponent refuses it.
            if (pos_ + 1 < text_.size() && text_[pos_] == QLatin1Char('.') &&
                isAsciiDigit(text_[pos_ + 1])) {
                ++pos_;
                while (pos_ < text_.size() && isAsciiDigit(text_[pos_]))
                    ++pos_;
            }
            if (pos_ < text_.size() &&
                (text_[pos_] == QLatin1Char('e') || text_[pos_] == QLatin1Char('E'))) {
                // The exponent is tried on a separate position and taken only when a digit follows
                // the optional sign. For "1e+" pos_ stays on the "e", which then fails the check
                // below.
                qsizetype p = pos_ + 1;
                if (p < text_.size() &&
                    (text_[p] == QLatin1Char('+') || text_[p] == QLatin1Char('-')))
                    ++p;
                if (p < text_.size() && isAsciiDigit(text_[p])) {
                    pos_ = p;
                    while (pos_ < text_.size() && isAsciiDigit(text_[pos_]))
                        ++pos_;
                }
            }
            // A number must not run into a letter, digit, underscore or another point. Without
            // this "12abc" would become the number 12 and the name abc, and "1.2.3" would fail
            // later with a less exact message.
            if (pos_ < text_.size() &&
                (text_[pos_].isLetterOrNumber() || text_[pos_] == QLatin1Char('_') ||
                 text_[pos_] == QLatin1Char('.')))
                return syntaxError(
                    QStringLiteral("неверное число \"%1\"").arg(shown(wordAt(start))));
            return Token{Tok::Number, text_.mid(start, pos_ - start).toString(), start,
                         pos_ - start, false};
        }
        // Either quote may open a string and only the same one closes it, so "it's" needs no
        // doubling.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            qsizetype p = pos_ + 1;
            for (;;) {
                if (p >= text_.size())
                    return syntaxError(
                        QStringLiteral("не закрыта строка: %1").arg(shown(text_.mid(start))));
                if (text_[p] == c) {
                    // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
                    // Both characters are skipped, otherwise the second would end the string.
                    if (p + 1 < text_.size() && text_[p + 1] == c) {
                        value.append(c);
                        p += 2;
                        continue;
                    }
                    break;
                }
                value.append(text_[p]);
                ++p;
            }
            pos_ = p + 1;
            return Token{Tok::String, value, start, pos_ - start, false};
        }
        if (c == QLatin1Char('#')) {
            const qsizetype close = text_.indexOf(QLatin1Char('#'), pos_ + 1);
            if (close < 0)
                return syntaxError(QStringLiteral("не закрыта дата или время: \"%1\"")
                                       .arg(shown(text_.mid(start))));
            pos_ = close + 1;
            // Only the text is cut out here; whether it is a real date or time is decided by
            // Parser::dateTimeValue. Spaces next to the # signs are dropped because the patterns
            // there do not allow them.
            return Token{Tok::Hash, text_.mid(start + 1, close - start - 1).trimmed().toString(),
                         start, pos_ - start, false};
        }
        switch (c.unicode()) {
        case '*':
            return simple(Tok::Star, 1);
        case ',':
            return simple(Tok::Comma, 1);
        case '(':
            return simple(Tok::LParen, 1);
        case ')':
            return simple(Tok::RParen, 1);
        case ';':
            return simple(Tok::Semicolon, 1);
        case '-':
            return simple(Tok::Minus, 1);
        case '=':
            return simple(Tok::Eq, 1);
        case '<':
            // The two-character operators are tried first; otherwise "<=" would split into Lt and
            // Eq.
            if (peekIs(1, '>'))
                return simple(Tok::Ne, 2);
            if (peekIs(1, '='))
                return simple(Tok::Le, 2);
            return simple(Tok::Lt, 1);
        case '>':
            if (peekIs(1, '='))
                return simple(Tok::Ge, 2);
            return simple(Tok::Gt, 1);
        default:
            return unexpected(start);
        }
    }

    static bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    bool peekIs(qsizetype offset, char c) const {
        return pos_ + offset < text_.size() && text_[pos_ + offset] == QLatin1Char(c);
    }

    // Everything from start to the next space, so an error shows the whole word and not just its
    // first characters.
    QStringView wordAt(qsizetype start) const {
        qsizetype end = start;
        while (end < text_.size() && !text_[end].isSpace())
            ++end;
        return text_.mid(start, end - start);
    }

    // Positions in messages count from 1, hence the added one.
    Error unexpected(qsizetype start) const {
        return syntaxError(QStringLiteral("недопустимый знак \"%1\" (позиция %2)")
                               .arg(shown(wordAt(start)))
                               .arg(start + 1));
    }

    QStringView text_;
    qsizetype pos_ = 0;
};

struct Literal {
    // The kind is what fitLiteral checks against the type of the field. Number covers both qint64
    // and double, so a reader of the value must allow for either.
    enum class Kind { Number, String, DateTime, Boolean } kind = Kind::Number;
    QVariant value; // qint64 or double; QString; storage text; qint64 0/1
};

// Serves one call of query() or criterion(), because position, parameters and counters are not
// reset. The tokens must come from the same text, since messages cut their quotes from text_ by
// token position, and that text must outlive the parser.
class Parser {
public:
    Parser(QStringView text, QList<Token> tokens) : text_(text), tokens_(std::move(tokens)) {}

    Result<TranslatedQuery> query(const QList<TableDef>& tables) {
        TranslatedQuery result;
        if (auto st = expectKeyword("SELECT"); !st)
            return st.error();
        // The column names stand before the table name, so they are only collected here and looked
        // up once FROM has told which table they belong to.
        QList<Token> columnTokens;
        if (peek().kind == Tok::Star) {
            advance();
        } else {
            result.allFields = false;
            for (;;) {
                if (peek().kind != Tok::Name || isReserved(peek()))
                    return expected(QStringLiteral("имя поля или *"));
                columnTokens.append(advance());
                if (peek().kind != Tok::Comma)
                    break;
                advance();
            }
        }
        if (auto st = expectKeyword("FROM"); !st)
            return st.error();
        if (peek().kind != Tok::Name || isReserved(peek()))
            return expected(QStringLiteral("имя таблицы"));
        const Token tableToken = advance();
        for (const TableDef& t : tables) {
            if (QStringView(t.name).compare(tableToken.value, Qt::CaseInsensitive) == 0) {
                // Points into the caller's list, which must stay unchanged while parsing goes on.
                // The first table whose name matches without regard to case wins.
                table_ = &t;
                break;
            }
        }
        if (table_ == nullptr)
            return makeError(ErrorCode::UnknownTable,
                             QStringLiteral("Ошибка в запросе: таблица \"%1\" не найдена")
                                 .arg(shown(tableToken.value)));
        // Takes the spelling of the definition, not that of the query.
        result.table = table_->name;

        // For * the field names are still listed, in the order of the definition, although sql()
        // writes just the star.
        if (result.allFields) {
            for (const FieldDef& f : table_->fields)
                result.fields.append(f.name);
        } else {
            for (const Token& t : columnTokens) {
                auto field = resolve(t);
                if (!field)
                    return field.error();
                // Compares the resolved names, so two spellings that lead to the same field count
                // as a repeat.
                if (result.fields.contains((*field)->name))
                    return syntaxError(
                        QStringLiteral("поле \"%1\" названо дважды").arg(shown(t.value)));
                result.fields.append((*field)->name);
            }
        }

        if (isKeyword(peek(), "WHERE")) {
            advance();
            auto where = expression(0);
            if (!where)
                return where.error();
            result.where = std::move(where).value();
        }
        if (isKeyword(peek(), "ORDER")) {
            advance();
            if (auto st = expectKeyword("BY"); !st)
                return st.error();
            QStringList keys;
            for (;;) {
                if (peek().kind != Tok::Name || isReserved(peek()))
                    return expected(QStringLiteral("имя поля"));
                const Token t = advance();
                auto field = resolve(t);
                if (!field)
                    return field.error();
                // SQL wants the parts of a key in this order: column, COLLATE, DESC. Text keys use
                // the same collation as text comparisons, so sorting and filtering agree on which
                // values are equal.
                QString key = detail::quoteIdentifier((*field)->name);
                if (isText(**field))
                    key += QStringLiteral(" COLLATE talisk_nocase");
                // orderKeys repeats orderBy in structured form, one entry per key in the same
                // order; both must be extended together.
                OrderKey orderKey{(*field)->name, false};
                if (isKeyword(peek(), "DESC")) {
                    advance();
                    key += QStringLiteral(" DESC");
                    orderKey.descending = true;
                } else if (isKeyword(peek(), "ASC")) {
                    advance();
                }
                keys.append(key);
                result.orderKeys.append(orderKey);
                if (peek().kind != Tok::Comma)
                    break;
                advance();
            }
            result.orderBy = keys.join(u", ");
        }
        // One closing semicolon is allowed. Anything after it, such as a second statement, fails
        // the End check.
        if (peek().kind == Tok::Semicolon)
            advance();
        if (peek().kind != Tok::End)
            return expected(QStringLiteral("конец запроса"));
        result.params = params_;
        return result;
    }

    // Parses a condition on its own, with the tighter limits set before the first descent. No
    // semicolon is accepted here. The placeholders count from ?1, so a statement built around this
    // SQL has to keep those numbers for these parameters.
    Result<TranslatedCriterion> criterion(const TableDef& table) {
        table_ = &table;
        maxDepth_ = kMaxConditionDepth;
        maxComparisons_ = kMaxConditionComparisons;
        auto where = expression(0);
        if (!where)
            return where.error();
        if (peek().kind != Tok::End)
            return expected(QStringLiteral("конец условия"));
        return TranslatedCriterion{std::move(where).value(), params_};
    }

private:
    // The reference points into tokens_, which does not change after construction, so it stays
    // valid when advance() moves on.
    const Token& peek() const { return tokens_[index_]; }
    // Never steps past End, so peek() has a token to return however often this is called.
    Token advance() {
        Token t = tokens_[index_];
        if (t.kind != Tok::End)
            ++index_;
        return t;
    }

    // Case does not matter, brackets do: order is the keyword, [order] is a field. A string such
    // as 'NULL' is of another kind and never matches.
    static bool isKeyword(const Token& t, const char* word) {
        return t.kind == Tok::Name && !t.bracketed &&
               t.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // Words of the grammar; a field or table so named needs brackets.
    static bool isReserved(const Token& t) {
        for (const char* word : {"SELECT", "FROM", "WHERE", "ORDER", "BY", "ASC", "DESC", "AND",
                                 "OR", "NOT", "LIKE", "IS", "NULL", "TRUE", "FALSE"}) {
            if (isKeyword(t, word))
                return true;
        }
        return false;
    }

    static bool isText(const FieldDef& f) {
        return f.type == FieldType::Text || f.type == FieldType::Memo;
    }

    // Quotes the token as typed, with its own quotes, brackets or # signs. End has no text of its
    // own and is described in words.
    QString tokenText(const Token& t) const {
        if (t.kind == Tok::End)
            return QStringLiteral("конец текста");
        return QLatin1Char('"') + shown(text_.mid(t.pos, t.length)) + QLatin1Char('"');
    }

    Error expected(const QString& what) const {
        const Token& t = peek();
        return syntaxError(QStringLiteral("ожидается %1, а стоит %2 (позиция %3)")
                               .arg(what, tokenText(t))
                               .arg(t.pos + 1));
    }

    Status expectKeyword(const char* word) {
        if (!isKeyword(peek(), word))
            return expected(QString::fromLatin1(word));
        advance();
        return {};
    }

    // Needs table_ to be set: query() does so after FROM, criterion() at its start.
    Result<const FieldDef*> resolve(const Token& t) const {
        const FieldDef* field = table_->field(t.value);
        if (field == nullptr)
            return makeError(ErrorCode::UnknownField,
                             QStringLiteral("Ошибка в запросе: поле \"%1\" не найдено в таблице "
                                            "\"%2\"")
                                 .arg(shown(t.value), table_->name));
        return field;
    }

    // Stores the value before numbering it, so the first one gets ?1 and always matches index 0 of
    // params_. The numbers are explicit, so a value stays tied to its place whatever order the SQL
    // mentions them in.
    QString bindParam(QVariant value) {
        params_.append(std::move(value));
        return QStringLiteral("?%1").arg(params_.size());
    }

    Error tooDeep() const {
        return syntaxError(QStringLiteral("слишком глубокая вложенность условий у %1 (скобок и "
                                          "NOT вложено больше %2)")
                               .arg(tokenText(peek()))
                               .arg(maxDepth_));
    }

    // Lowest level of the grammar: OR binds weaker than AND, and AND weaker than NOT. SQLite ranks
    // them the same way, so the output needs no brackets beyond those the user wrote. For example,
    // Age >= 18 AND Name LIKE 'A*' yields column >= ?1 AND talisk_like(?2, column), with the
    // parameters 18 and "A*".
    Result<QString> expression(int depth) {
        if (depth > maxDepth_)
            return tooDeep();
        return joined("OR", &Parser::term, depth);
    }

    Result<QString> term(int depth) { return joined("AND", &Parser::factor, depth); }

    // operand { keyword operand }, kept as the same chain in SQL.
    Result<QString> joined(const char* keyword, Result<QString> (Parser::*operand)(int),
                           int depth) {
        // The depth is passed on unchanged: a chain grows in length, not in nesting, and is read
        // by the loop without recursion.
        auto first = (this->*operand)(depth);
        if (!first)
            return first;
        QString sql = std::move(first).value();
        while (isKeyword(peek(), keyword)) {
            advance();
            auto next = (this->*operand)(depth);
            if (!next)
                return next;
            sql += QLatin1Char(' ') + QLatin1String(keyword) + QLatin1Char(' ') + *next;
        }
        return sql;
    }

    Result<QString> factor(int depth) {
        // expression() checks the depth too, but NOT calls factor() directly, so a run of NOT NOT
        // NOT would otherwise never meet the limit.
        if (depth > maxDepth_)
            return tooDeep();
        if (isKeyword(peek(), "NOT")) {
            advance();
            auto inner = factor(depth + 1);
            if (!inner)
                return inner;
            // NOT covers just the next factor. In NOT a = 1 AND b = 2 it applies to a = 1 only,
            // and SQLite reads the emitted text the same way.
            return QStringLiteral("NOT ") + *inner;
        }
        if (peek().kind == Tok::LParen) {
            advance();
            auto inner = expression(depth + 1);
            if (!inner)
                return inner;
            if (peek().kind != Tok::RParen)
                return expected(QStringLiteral("\")\""));
            advance();
            // The user's brackets are written back, since they may override the ranking of AND and
            // OR.
            return QLatin1Char('(') + *inner + QLatin1Char(')');
        }
        if (peek().kind != Tok::Name || isReserved(peek()))
            return expected(QStringLiteral("имя поля или \"(\""));
        // Counts each field test, including IS NULL and LIKE, over the whole condition and not per
        // bracket. For a full query the limit is the largest int.
        if (++comparisons_ > maxComparisons_)
            return syntaxError(QStringLiteral("слишком много сравнений в условии (больше %1) у %2")
                                   .arg(maxComparisons_)
                                   .arg(tokenText(peek())));
        const Token fieldToken = advance();
        auto resolved = resolve(fieldToken);
        if (!resolved)
            return resolved.error();
        return comparison(**resolved, fieldToken);
    }

    // Called with the field already consumed, so the next token must be IS, NOT LIKE, LIKE or an
    // operator. fieldToken serves only to name the field in a message as the user wrote it.
    Result<QString> comparison(const FieldDef& field, const Token& fieldToken) {
        const QString column = detail::quoteIdentifier(field.name);
        if (isKeyword(peek(), "IS")) {
            advance();
            bool negated = false;
            if (isKeyword(peek(), "NOT")) {
                advance();
                negated = true;
            }
            if (!isKeyword(peek(), "NULL"))
                return expected(QStringLiteral("NULL"));
            advance();
            return column + (negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        }
        bool negatedLike = false;
        // After a field name NOT can only introduce LIKE; the NOT before a whole condition was
        // handled in factor().
        if (isKeyword(peek(), "NOT")) {
            advance();
            negatedLike = true;
            if (!isKeyword(peek(), "LIKE"))
                return expected(QStringLiteral("LIKE"));
        }
        if (isKeyword(peek(), "LIKE")) {
            const Token likeToken = advance();
            if (!isText(field))
                return makeError(ErrorCode::TypeMismatch,
                                 QStringLiteral("Ошибка в запросе: Like применим только к "
                                                "текстовым полям, а \"%1\" не текстовое")
                                     .arg(shown(fieldToken.value)));
            if (peek().kind != Tok::String)
                return expected(QStringLiteral("образец в кавычках"));
            const Token pattern = advance();
            // Compiled only to reject a malformed pattern before the query runs. The result is
            // dropped, and the pattern text itself is bound as the parameter.
            if (!detail::LikePattern::compile(pattern.value))
                return syntaxError(QStringLiteral("неверный образец %1: не закрыта \"[\"")
                                       .arg(tokenText(pattern)));
            // The pattern is the first argument and the column the second. Both strings go into a
            // single arg() call, so a "%1" inside a column name is not taken for a placeholder.
            const QString call =
                QStringLiteral("talisk_like(%1, %2)").arg(bindParam(pattern.value), column);
            return negatedLike ? QStringLiteral("NOT ") + call : call;
        }

        QString op;
        switch (peek().kind) {
        case Tok::Eq:
            op = QStringLiteral("=");
            break;
        case Tok::Ne:
            op = QStringLiteral("<>");
            break;
        case Tok::Lt:
            op = QStringLiteral("<");
            break;
        case Tok::Le:
            op = QStringLiteral("<=");
            break;
        case Tok::Gt:
            op = QStringLiteral(">");
            break;
        case Tok::Ge:
            op = QStringLiteral(">=");
            break;
        default:
            return expected(QStringLiteral("сравнение (=, <>, <, <=, >, >=), LIKE или IS"));
        }
        advance();
        // Copied before parseLiteral() moves on, so that a type error can still point at where the
        // value began.
        const Token literalStart = peek();
        auto literal = parseLiteral();
        if (!literal)
            return literal.error();
        auto value = fitLiteral(field, *literal, literalStart, op);
        if (!value)
            return value.error();
        QString sql = column + QLatin1Char(' ') + op + QLatin1Char(' ') + bindParam(*value);
        // COLLATE after the right operand governs the whole comparison in SQLite and overrides the
        // collation of the column.
        if (isText(field))
            sql += QStringLiteral(" COLLATE talisk_nocase");
        return sql;
    }

    Result<Literal> parseLiteral() {
        const Token& t = peek();
        // The lexer has no negative numbers, so the sign is joined to the number here. Only a
        // number may follow it.
        if (t.kind == Tok::Minus) {
            advance();
            if (peek().kind != Tok::Number)
                return expected(QStringLiteral("число"));
            auto number = numberValue(advance(), true);
            if (!number)
                return number.error();
            return Literal{Literal::Kind::Number, *number};
        }
        if (t.kind == Tok::Number) {
            auto number = numberValue(advance(), false);
            if (!number)
                return number.error();
            return Literal{Literal::Kind::Number, *number};
        }
        if (t.kind == Tok::String)
            return Literal{Literal::Kind::String, advance().value};
        if (t.kind == Tok::Hash) {
            const Token hash = advance();
            auto stored = dateTimeValue(hash);
            if (!stored)
                return stored.error();
            return Literal{Literal::Kind::DateTime, *stored};
        }
        if (isKeyword(t, "TRUE") || isKeyword(t, "FALSE")) {
            const bool on = isKeyword(advance(), "TRUE");
            return Literal{Literal::Kind::Boolean, QVariant(static_cast<qint64>(on ? 1 : 0))};
        }
        // Refused with a hint, because in SQL a comparison with NULL is never true and the query
        // would silently find nothing.
        if (isKeyword(t, "NULL"))
            return syntaxError(QStringLiteral("сравнение с NULL всегда ложно, нужно IS NULL "
                                              "(позиция %1)")
                                   .arg(t.pos + 1));
        return expected(QStringLiteral("значение (число, строка, #дата#, #время#)"));
    }

    Result<QVariant> numberValue(const Token& t, bool negative) const {
        // The sign is joined before conversion so that the smallest qint64 fits:
        // -9223372036854775808 stays whole, while the same digits without the minus exceed the
        // range.
        const QString text = negative ? QLatin1Char('-') + t.value : t.value;
        bool ok = false;
        if (!t.value.contains(QLatin1Char('.')) && !t.value.contains(QLatin1Char('e')) &&
            !t.value.contains(QLatin1Char('E'))) {
            // A whole number beyond qint64 is not an error; it falls through and becomes a double,
            // with the loss of precision that brings.
            const qint64 whole = text.toLongLong(&ok);
            if (ok)
                return QVariant(whole);
        }
        const double real = text.toDouble(&ok);
        // Catches values too large even for a double, such as 1e999.
        if (!ok || !std::isfinite(real))
            return syntaxError(QStringLiteral("неверное число %1").arg(tokenText(t)));
        return QVariant(real);
    }

    // Turns the text between # signs into the text form in which dates and times are stored. The
    // month comes first: #03/04/2020# is the 4th of March.
    Result<QVariant> dateTimeValue(const Token& t) const {
        static const QRegularExpression dateRe(
            QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
        static const QRegularExpression timeRe(
            QStringLiteral("^([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
        static const QRegularExpression bothRe(QStringLiteral(
            "^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})[ ]+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?$"));
        auto bad = [&] {
            return syntaxError(
                QStringLiteral("неверная дата или время %1: нужно #мм/дд/гггг#, #чч:мм# или "
                               "#чч:мм:сс#")
                    .arg(tokenText(t)));
        };
        auto makeDate = [](const QRegularExpressionMatch& m) {
            return QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        };
        // first is the group number of the hour: 1 in timeRe, 4 in bothRe. Minutes and seconds
        // follow it, and missing seconds count as 0.
        auto makeTime = [](const QRegularExpressionMatch& m, int first) {
            const QString seconds = m.captured(first + 2);
            return QTime(m.captured(first).toInt(), m.captured(first + 1).toInt(),
                         seconds.isEmpty() ? 0 : seconds.toInt());
        };
        if (auto m = dateRe.match(t.value); m.hasMatch()) {
            const QDate date = makeDate(m);
            // The pattern checks only the number of digits, so 02/30/2020 matches and is stopped
            // by isValid(). Four digits also allow years such as 0099, which the second test
            // refuses.
            if (!date.isValid() || date.year() < 100)
                return bad();
            return QVariant(detail::dateText(date));
        }
        if (auto m = timeRe.match(t.value); m.hasMatch()) {
            const QTime time = makeTime(m, 1);
            if (!time.isValid())
                return bad();
            return QVariant(detail::timeText(time));
        }
        if (auto m = bothRe.match(t.value); m.hasMatch()) {
            const QDate date = makeDate(m);
            const QTime time = makeTime(m, 4);
            if (!date.isValid() || date.year() < 100 || !time.isValid())
                return bad();
            return QVariant(detail::dateTimeText(QDateTime(date, time)));
        }
        return bad();
    }

    // Decides whether a literal may be compared with the field and returns the value to bind. The
    // operator matters only for Boolean fields.
    Result<QVariant> fitLiteral(const FieldDef& field, const Literal& literal, const Token& at,
                                const QString& op) const {
        auto mismatch = [&](const char* wanted) {
            return makeError(ErrorCode::TypeMismatch,
                             QStringLiteral("Ошибка в запросе: поле \"%1\" сравнивается с %2, а "
                                            "нужно %3")
                                 .arg(field.name, tokenText(at), QString::fromUtf8(wanted)));
        };
        switch (field.type) {
        case FieldType::Boolean:
            if (op != QLatin1String("=") && op != QLatin1String("<>"))
                return syntaxError(QStringLiteral("логическое поле \"%1\" сравнивается только "
                                                  "через = или <>, а стоит \"%2\"")
                                       .arg(field.name, op));
            if (literal.kind == Literal::Kind::Boolean)
                return literal.value;
            // Any number other than zero means true and is bound as 1, so = -1 and = 5 ask for the
            // same rows as = TRUE.
            if (literal.kind == Literal::Kind::Number)
                return QVariant(static_cast<qint64>(literal.value.toDouble() != 0.0 ? 1 : 0));
            return mismatch("TRUE, FALSE или число");
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Single:
        case FieldType::Double:
            // The number is not adapted to the field: an Integer field compared with 1.5 is
            // compared with exactly 1.5, neither rounded nor refused.
            if (literal.kind == Literal::Kind::Number)
                return literal.value;
            return mismatch("число");
        case FieldType::DateTime:
            // A quoted string is refused even if it looks like a date; only the # form has been
            // checked and converted to the stored form.
            if (literal.kind == Literal::Kind::DateTime)
                return literal.value;
            return mismatch("#дата# или #время#");
        case FieldType::Text:
        case FieldType::Memo:
            // A date or time literal is the text a date or time is stored as: it fits the
            // date columns of files that declare them as text.
            if (literal.kind == Literal::Kind::String || literal.kind == Literal::Kind::DateTime)
                return literal.value;
            return mismatch("строка в кавычках");
        }
        // Reached only by a type value that has no case above.
        return mismatch("значение");
    }

    QStringView text_;
    QList<Token> tokens_;
    qsizetype index_ = 0;
    const TableDef* table_ = nullptr;
    QVariantList params_;
    int maxDepth_ = kMaxDepth;
    // criterion() lowers this and maxDepth_; query() keeps the initial values.
    int maxComparisons_ = std::numeric_limits<int>::max();
    int comparisons_ = 0;
};

} // namespace

// where and orderBy are already finished SQL and are inserted as they are; the table and field
// names are plain and get quoted here. An empty where or orderBy drops its clause. The params must
// be bound separately.
QString TranslatedQuery::sql() const {
    QString text = QStringLiteral("SELECT ");
    if (allFields) {
        text += QLatin1Char('*');
    } else {
        QStringList quoted;
        for (const QString& f : fields)
            quoted.append(detail::quoteIdentifier(f));
        text += quoted.join(u", ");
    }
    text += QStringLiteral(" FROM ") + detail::quoteIdentifier(table);
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        text += QStringLiteral(" ORDER BY ") + orderBy;
    return text;
}

// The token list owns its strings, but text is also handed to the parser, which quotes from it in
// messages.
Result<TranslatedQuery> translateQuery(QStringView text, const QList<TableDef>& tables) {
    auto tokens = Lexer(text).run();
    if (!tokens)
        return tokens.error();
    return Parser(text, std::move(tokens).value()).query(tables);
}

Result<TranslatedCriterion> translateCriterion(QStringView text, const TableDef& table) {
    auto tokens = Lexer(text).run();
    if (!tokens)
        return tokens.error();
    return Parser(text, std::move(tokens).value()).criterion(table);
}

// Tells a whole query from a bare condition by its first run of letters, without parsing. "select
// * from t" and "SELECT*" qualify; "SELECTED = 1", "[Select] = 1" and empty text do not.
bool looksLikeSelect(QStringView text) {
    const QStringView trimmed = text.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed[end].isLetter())
        ++end;
    return trimmed.left(end).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
}

} // namespace dbengine
