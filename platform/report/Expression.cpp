/*
 * Parses report expressions into node trees and evaluates them, and splits texts with bracketed
 * expressions into segments. The parser looks one token ahead and descends from OR, the loosest
 * operator, through AND, NOT, comparison, sums and products to single values, each level calling
 * the next tighter one. EvaluateNode walks the finished tree, asks the context for names, quoted
 * fields and aggregates, and computes the rest itself. Unknown functions and wrong argument counts
 * raise during parsing, which is why evaluation indexes the arguments of a node without checking.
 */
#include "platform/report/Expression.h"

#include <cmath>

#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

namespace {

using Node = TfrExprNode;
using NodePtr = std::unique_ptr<Node>;

// Bytes from 0x80 up pass as letters, so accented names work; the parameter must be unsigned for
// that test to hold. Digits pass too, but Advance looks for a number first, so a name cannot begin
// with one.
bool IsNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '#' || c >= 0x80;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// String is text in single quotes, Quoted a field name in double quotes; text holds either without
// its quotes. The last two fields matter for Number alone.
struct Token {
    enum Kind { End, Number, String, Quoted, Name, Symbol } kind = End;
    std::string text;
    double number = 0;
    bool integer = false;
};

// Recursive descent over one expression. token_ is the token being looked at and pos_ stands right
// behind it. A Parse method expects its first token in token_ and leaves there the first one it
// cannot use. The text is viewed and not copied, so it must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) { Advance(); }

    NodePtr ParseAll() {
        NodePtr node = ParseOr();
        // Without this test the rest of a text such as "a b" would be dropped silently after a.
        if (token_.kind != Token::End) Fail("unexpected \"" + token_.text + "\"");
        return node;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw EReportExpressionError(
            Format("Espressione non valida \"%s\": %s", {std::string(text_), what}));
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
    }

    void Advance() {
        SkipBlanks();
        // The fresh token is End, so at the end of the text further calls keep giving End.
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (IsDigit(c)) {
            std::size_t start = pos_;
            while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
            bool integer = true;
            // The point belongs to the number only when a digit follows: 1.5 is one float, while
            // "1." gives the integer 1 and then the symbol ".".
            if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
                integer = false;
                ++pos_;
                while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
            }
            token_.kind = Token::Number;
            token_.text = std::string(text_.substr(start, pos_ - start));
            token_.integer = integer;
            double value = 0;
            // Literals are read with a decimal point whatever the user's locale, so a report reads
            // the same everywhere.
            TryStrToFloat(token_.text, value, TFormatSettings::Invariant());
            token_.number = value;
            return;
        }
        if (c == '\'' || c == '"') {
            token_.kind = c == '\'' ? Token::String : Token::Quoted;
            token_.text = ReadQuoted(c);
            return;
        }
        if (IsNameChar(static_cast<unsigned char>(c))) {
            token_.kind = Token::Name;
            token_.text = ReadName();
            return;
        }
        token_.kind = Token::Symbol;
        // The pairs are tried first, or "<=" would be read as "<" and "=".
        static const char* const two[] = {"<>", "<=", ">="};
        for (const char* t : two) {
            if (text_.substr(pos_, 2) == t) {
                token_.text = t;
                pos_ += 2;
                return;
            }
        }
        token_.text = std::string(1, c);
        ++pos_;
    }

    std::string ReadQuoted(char quote) {
        std::string out;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size()) Fail("testo non chiuso");
            char c = text_[pos_++];
            if (c == quote) {
                // A doubled quote stands for one quote character: 'l''anno' reads as l'anno.
                if (pos_ < text_.size() && text_[pos_] == quote) {
                    out += quote;
                    ++pos_;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    // A name runs on over points: "ContestoStampa.Cliente.Nome" is one name, and a point
    // followed by a double quote ends it with a quoted field ("ReportDitta."Denominazione"").
    std::string ReadName() {
        std::size_t start = pos_;
        while (true) {
            while (pos_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            // A point with no name character after it stays unread; ParseNameOrCall looks for it
            // there.
            if (pos_ + 1 < text_.size() && text_[pos_] == '.' &&
                IsNameChar(static_cast<unsigned char>(text_[pos_ + 1]))) {
                ++pos_;
                continue;
            }
            break;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    bool IsSymbol(const char* s) const { return token_.kind == Token::Symbol && token_.text == s; }
    // Keywords are plain name tokens, compared without regard to case and only where the grammar
    // expects an operator.
    bool IsKeyword(const char* k) const {
        return token_.kind == Token::Name && SameText(token_.text, k);
    }
    void Expect(const char* s) {
        if (!IsSymbol(s)) Fail(std::string("atteso \"") + s + "\"");
        Advance();
    }

    static NodePtr Binary(Node::Op op, NodePtr a, NodePtr b) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    NodePtr ParseOr() {
        NodePtr left = ParseAnd();
        while (IsKeyword("OR")) {
            Advance();
            left = Binary(Node::Op::Or, std::move(left), ParseAnd());
        }
        return left;
    }
    NodePtr ParseAnd() {
        NodePtr left = ParseNot();
        while (IsKeyword("AND")) {
            Advance();
            left = Binary(Node::Op::And, std::move(left), ParseNot());
        }
        return left;
    }
    // NOT is looser than comparison, so NOT a = b means NOT (a = b). Calling itself allows NOT NOT
    // a.
    NodePtr ParseNot() {
        if (IsKeyword("NOT")) {
            Advance();
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Not;
            n->args.push_back(ParseNot());
            return n;
        }
        return ParseCompare();
    }
    // Takes one comparison at most. In a = b = c the second sign is left over and raises in the
    // caller; (a = b) = c is accepted.
    NodePtr ParseCompare() {
        NodePtr left = ParseAdd();
        static const std::pair<const char*, Node::Op> ops[] = {
            {"=", Node::Op::Equal},   {"<>", Node::Op::NotEqual},  {"<", Node::Op::Less},
            {">", Node::Op::Greater}, {"<=", Node::Op::LessEqual}, {">=", Node::Op::GreaterEqual}};
        for (const auto& [s, op] : ops) {
            if (IsSymbol(s)) {
                Advance();
                return Binary(op, std::move(left), ParseAdd());
            }
        }
        return left;
    }
    // The loop groups from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3. Recursion on the right operand
    // would give 8 - (3 - 2) = 7. The AND, OR and product levels work the same way.
    NodePtr ParseAdd() {
        NodePtr left = ParseMul();
        while (IsSymbol("+") || IsSymbol("-")) {
            Node::Op op = IsSymbol("+") ? Node::Op::Add : Node::Op::Subtract;
            Advance();
            left = Binary(op, std::move(left), ParseMul());
        }
        return left;
    }
    NodePtr ParseMul() {
        NodePtr left = ParseUnary();
        while (true) {
            Node::Op op;
            if (IsSymbol("*"))
                op = Node::Op::Multiply;
            else if (IsSymbol("/"))
                op = Node::Op::Divide;
            else if (IsKeyword("DIV"))
                op = Node::Op::IntDiv;
            else if (IsKeyword("MOD"))
                op = Node::Op::Mod;
            else
                return left;
            Advance();
            left = Binary(op, std::move(left), ParseUnary());
        }
    }
    // A sign binds tighter than a product, so -2 * 3 is (-2) * 3. A plus sign leaves no node in
    // the tree.
    NodePtr ParseUnary() {
        if (IsSymbol("-")) {
            Advance();
            auto n = std::make_unique<Node>();
            n->op = Node::Op::Negate;
            n->args.push_back(ParseUnary());
            return n;
        }
        if (IsSymbol("+")) {
            Advance();
            return ParseUnary();
        }
        return ParsePrimary();
    }

    static bool TotalKind(const std::string& upper, Node::Total& total) {
        static const std::pair<const char*, Node::Total> names[] = {{"SUM", Node::Total::Sum},
                                                                    {"COUNT", Node::Total::Count},
                                                                    {"AVG", Node::Total::Avg},
                                                                    {"MIN", Node::Total::Min},
                                                                    {"MAX", Node::Total::Max}};
        for (const auto& [n, t] : names) {
            if (upper == n) {
                total = t;
                return true;
            }
        }
        return false;
    }

    NodePtr ParsePrimary() {
        auto n = std::make_unique<Node>();
        switch (token_.kind) {
            case Token::End:
                Fail("espressione incompleta");
            case Token::Number:
                n->constant = token_.integer
                                  ? TfrValue::Integer(static_cast<std::int64_t>(token_.number))
                                  : TfrValue::Float(token_.number);
                Advance();
                return n;
            case Token::String:
                n->constant = TfrValue::Text(token_.text);
                Advance();
                return n;
            // A field in double quotes with no data set before it. quotedField is what later sends
            // the lookup to the context's Field instead of its Name.
            case Token::Quoted:
                n->op = Node::Op::Name;
                n->name = token_.text;
                n->field = token_.text;
                n->quotedField = true;
                Advance();
                return n;
            case Token::Name:
                return ParseNameOrCall();
            case Token::Symbol:
                break;
        }
        // Both kinds of bracket group, but each must be closed by its own kind: (a] raises.
        if (IsSymbol("(") || IsSymbol("[")) {
            const char* close = IsSymbol("(") ? ")" : "]";
            Advance();
            NodePtr inner = ParseOr();
            Expect(close);
            return inner;
        }
        Fail("inatteso \"" + token_.text + "\"");
    }

    NodePtr ParseNameOrCall() {
        std::string name = token_.text;
        // pos_ is right behind the name here, so this tells whether a point touches it. It must be
        // read before Advance moves pos_. A blank before the point breaks the link, while one
        // after it is skipped.
        bool endsWithPoint = pos_ < text_.size() && text_[pos_] == '.';
        Advance();
        auto n = std::make_unique<Node>();
        if (endsWithPoint && IsSymbol(".")) {
            // Data set and quoted field: ReportDitta."Denominazione".
            Advance();
            if (token_.kind != Token::Quoted)
                Fail("atteso il nome di un campo dopo \"" + name + ".\"");
            n->op = Node::Op::Name;
            n->dataset = name;
            n->field = token_.text;
            n->name = name + "." + token_.text;
            n->quotedField = true;
            Advance();
            return n;
        }
        // A name with points stays whole in name, with dataset and field left unset; splitting it
        // is up to the context.
        if (!IsSymbol("(")) {
            n->op = Node::Op::Name;
            n->name = name;
            return n;
        }
        Advance();
        std::string upper = UpperCase(name);
        std::vector<NodePtr> args;
        if (!IsSymbol(")")) {
            while (true) {
                args.push_back(ParseOr());
                if (!IsSymbol(",")) break;
                Advance();
            }
        }
        Expect(")");
        Node::Total total;
        if (TotalKind(upper, total)) {
            n->op = Node::Op::Aggregate;
            n->total = total;
            // COUNT takes no value, the others take one, and a band may follow: COUNT() or
            // COUNT(Band1), SUM(x) or SUM(x, Band1).
            std::size_t valueArgs = total == Node::Total::Count ? 0 : 1;
            if (args.size() < valueArgs || args.size() > valueArgs + 1)
                Fail("numero di argomenti errato per " + upper);
            if (valueArgs == 1) n->args.push_back(std::move(args[0]));
            if (args.size() == valueArgs + 1) {
                // The band was parsed like any argument but must be a bare name. It is kept as
                // text and not put into args, so it is not evaluated and Uses does not see it as a
                // name.
                const Node& band = *args.back();
                if (band.op != Node::Op::Name || band.quotedField)
                    Fail("atteso il nome di una banda in " + upper);
                n->band = band.name;
            }
            return n;
        }
        static const std::pair<const char*, int> functions[] = {
            {"IF", 3},   {"FORMATFLOAT", 2}, {"FORMATDATETIME", 2},
            {"STR", 1},  {"UPPERCASE", 1},   {"LOWERCASE", 1},
            {"TRIM", 1}, {"LENGTH", 1},      {"COPY", 3}};
        // The exact counts here guard the indexing in CallFunction. A new function needs an entry
        // in this table and a branch there.
        for (const auto& [f, count] : functions) {
            if (upper == f) {
                if (static_cast<int>(args.size()) != count)
                    Fail("numero di argomenti errato per " + upper);
                n->op = Node::Op::Call;
                n->function = upper;
                n->args = std::move(args);
                return n;
            }
        }
        Fail("funzione sconosciuta " + name);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    Token token_;
};

// A null counts as numeric beside a number or a date. Two nulls are left to the text comparison.
bool BothNumeric(const TfrValue& a, const TfrValue& b) {
    auto numeric = [](const TfrValue& v) {
        return v.IsNumber() || v.GetKind() == TfrValue::Kind::Date || v.IsNull();
    };
    return numeric(a) && numeric(b) && !(a.IsNull() && b.IsNull());
}

int Compare(const TfrValue& a, const TfrValue& b) {
    if (BothNumeric(a, b)) {
        double x = a.AsFloat(), y = b.AsFloat();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return CompareStr(a.AsText(), b.AsText());
}

// Arithmetic runs in double; integer says whether the result goes back to a whole number.
TfrValue Number(double value, bool integer) {
    return integer ? TfrValue::Integer(static_cast<std::int64_t>(value)) : TfrValue::Float(value);
}

// Booleans count as whole numbers, so a sum of them stays an integer.
bool IsIntegral(const TfrValue& v) {
    return v.GetKind() == TfrValue::Kind::Integer || v.GetKind() == TfrValue::Kind::Boolean;
}

// A text on either side turns + into joining. Otherwise both sides become doubles, and for +, -
// and * the result is whole only when both operands were: 2 + 3 gives the integer 5, 2 + 3.0 the
// float 5.
TfrValue Arithmetic(Node::Op op, const TfrValue& a, const TfrValue& b) {
    if (op == Node::Op::Add && (a.IsText() || b.IsText()))
        return TfrValue::Text(a.AsText() + b.AsText());
    double x = a.AsFloat(), y = b.AsFloat();
    bool integer = IsIntegral(a) && IsIntegral(b);
    switch (op) {
        case Node::Op::Add:
            // Only a date on the left keeps the result a date, so a date plus 1 is the next day.
            // Subtraction has no such case: one date less another is a float number of days.
            if (a.GetKind() == TfrValue::Kind::Date) return TfrValue::Date(x + y);
            return Number(x + y, integer);
        case Node::Op::Subtract:
            return Number(x - y, integer);
        case Node::Op::Multiply:
            return Number(x * y, integer);
        case Node::Op::Divide:
            // A division by zero prints nothing rather than stopping the whole report.
            if (y == 0) return {};
            // Always a float, even for whole operands: 7 / 2 is 3.5.
            return TfrValue::Float(x / y);
        case Node::Op::IntDiv:
            // Both sides lose their fraction before the division: 7.9 DIV 2.5 is 7 / 2, so 3. The
            // test looks at the truncated divisor because 0.5 becomes 0 as well.
            if (std::trunc(y) == 0) return {};
            return TfrValue::Integer(static_cast<std::int64_t>(std::trunc(x) / std::trunc(y)));
        case Node::Op::Mod: {
            auto d = static_cast<std::int64_t>(std::trunc(y));
            if (d == 0) return {};
            // The remainder takes the sign of the left operand: -7 MOD 3 is -1.
            return TfrValue::Integer(static_cast<std::int64_t>(std::trunc(x)) % d);
        }
        default:
            return {};
    }
}

TfrValue CallFunction(const Node& node, TfrEvalContext& context) {
    const std::string& f = node.function;
    // IF comes before the shared evaluation of the first argument so that only the chosen branch
    // runs. The context is not asked for names or totals in the other branch.
    if (f == "IF") {
        return EvaluateNode(*node.args[0], context).AsBoolean()
                   ? EvaluateNode(*node.args[1], context)
                   : EvaluateNode(*node.args[2], context);
    }
    TfrValue a = EvaluateNode(*node.args[0], context);
    // The format is the first argument and the value the second, here and in FORMATDATETIME.
    if (f == "FORMATFLOAT") {
        TfrValue v = EvaluateNode(*node.args[1], context);
        return TfrValue::Text(FormatFloat(a.AsText(), v.AsFloat()));
    }
    if (f == "FORMATDATETIME") {
        TfrValue v = EvaluateNode(*node.args[1], context);
        if (v.IsNull()) return TfrValue::Text("");
        // A text is first read as a date. One that cannot be read gives an empty text, as a null
        // does, and the report goes on.
        if (v.IsText()) {
            TDateTime d = 0;
            if (!TryStrToDateTime(v.AsText(), d)) return TfrValue::Text("");
            return TfrValue::Text(FormatDateTime(a.AsText(), d));
        }
        return TfrValue::Text(FormatDateTime(a.AsText(), v.AsFloat()));
    }
    if (f == "STR") return TfrValue::Text(a.AsText());
    if (f == "UPPERCASE") return TfrValue::Text(AnsiUpperCase(a.AsText()));
    if (f == "LOWERCASE") return TfrValue::Text(AnsiLowerCase(a.AsText()));
    if (f == "TRIM") return TfrValue::Text(Trim(a.AsText()));
    // Counts bytes, which differs from characters where the encoding uses several bytes for one.
    if (f == "LENGTH") return TfrValue::Integer(static_cast<std::int64_t>(a.AsText().size()));
    if (f == "COPY") {
        TfrValue i = EvaluateNode(*node.args[1], context);
        TfrValue n = EvaluateNode(*node.args[2], context);
        return TfrValue::Text(
            Copy(a.AsText(), static_cast<int>(i.AsFloat()), static_cast<int>(n.AsFloat())));
    }
    return {};
}

// An aggregate comes before those nested in its argument. The pointers lead into the tree and hold
// only as long as the expression that owns it.
void Collect(const Node& node, std::vector<const Node*>& out) {
    if (node.op == Node::Op::Aggregate) out.push_back(&node);
    for (const auto& a : node.args) Collect(*a, out);
}

// Only the node's side is converted, so the caller must pass upper case. The whole name has to
// match: "A.B" is not a use of "A". Quoted fields do not count.
bool Uses(const Node& node, std::string_view upper) {
    if (node.op == Node::Op::Name && !node.quotedField && UpperCase(node.name) == upper)
        return true;
    for (const auto& a : node.args)
        if (Uses(*a, upper)) return true;
    return false;
}

}  // namespace

TfrValue EvaluateNode(const TfrExprNode& node, TfrEvalContext& context) {
    using Op = Node::Op;
    // This switch returns for nodes with fewer than two operands and for those that may skip one:
    // AND and OR stop at the left side when it settles the result. What gets past it is binary, so
    // both arguments exist below.
    switch (node.op) {
        case Op::Constant:
            return node.constant;
        case Op::Name:
            return node.quotedField ? context.Field(node) : context.Name(node);
        case Op::Aggregate:
            return context.Aggregate(node);
        case Op::Call:
            return CallFunction(node, context);
        case Op::Negate: {
            TfrValue v = EvaluateNode(*node.args[0], context);
            // Negating a whole number keeps it whole; a boolean becomes an integer.
            return Number(-v.AsFloat(), IsIntegral(v));
        }
        case Op::Not:
            return TfrValue::Boolean(!EvaluateNode(*node.args[0], context).AsBoolean());
        case Op::And:
            return TfrValue::Boolean(EvaluateNode(*node.args[0], context).AsBoolean() &&
                                     EvaluateNode(*node.args[1], context).AsBoolean());
        case Op::Or:
            return TfrValue::Boolean(EvaluateNode(*node.args[0], context).AsBoolean() ||
                                     EvaluateNode(*node.args[1], context).AsBoolean());
        default:
            break;
    }
    TfrValue a = EvaluateNode(*node.args[0], context);
    TfrValue b = EvaluateNode(*node.args[1], context);
    switch (node.op) {
        case Op::Equal:
            return TfrValue::Boolean(Compare(a, b) == 0);
        case Op::NotEqual:
            return TfrValue::Boolean(Compare(a, b) != 0);
        case Op::Less:
            return TfrValue::Boolean(Compare(a, b) < 0);
        case Op::Greater:
            return TfrValue::Boolean(Compare(a, b) > 0);
        case Op::LessEqual:
            return TfrValue::Boolean(Compare(a, b) <= 0);
        case Op::GreaterEqual:
            return TfrValue::Boolean(Compare(a, b) >= 0);
        default:
            // The operators left over at this point are the arithmetic ones.
            return Arithmetic(node.op, a, b);
    }
}

TfrExpression TfrExpression::Parse(std::string_view text) {
    TfrExpression e;
    Parser parser(text);
    e.root_ = parser.ParseAll();
    return e;
}

TfrValue TfrExpression::Evaluate(TfrEvalContext& context) const {
    // An expression that was never parsed has no tree and gives null.
    return root_ ? EvaluateNode(*root_, context) : TfrValue();
}

void TfrExpression::CollectAggregates(std::vector<const TfrExprNode*>& out) const {
    if (root_) Collect(*root_, out);
}

bool TfrExpression::UsesName(std::string_view upperName) const {
    return root_ && Uses(*root_, upperName);
}

// Cuts the text into segments that are either literal or an expression: "Tot. [a] EUR" gives "Tot.
// ", the expression a and " EUR". A closing bracket outside an expression is ordinary text.
TfrTextTemplate TfrTextTemplate::Parse(std::string_view text) {
    TfrTextTemplate t;
    std::string literal;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        // Find the matching bracket, skipping nested brackets and quoted texts.
        int depth = 0;
        // The scan starts on the opening bracket itself, which raises depth to 1. In "[[a] + 1]"
        // depth runs 1, 2, 1, 0, so the last bracket ends the expression. In "[IF(a = ']', 1, 2)]"
        // the bracket between quotes is passed over.
        std::size_t j = i;
        char quote = 0;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (quote) {
                // A doubled quote closes the text here and opens it again at once, so it needs no
                // case of its own.
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '\'' || c == '"')
                quote = c;
            else if (c == '[')
                ++depth;
            else if (c == ']' && --depth == 0)
                break;
        }
        if (j >= text.size()) {
            // With no matching bracket, the rest of the text, opening bracket included, is kept as
            // literal text and does not raise.
            literal += text.substr(i);
            break;
        }
        if (!literal.empty()) {
            t.segments_.push_back({std::move(literal), {}});
            // The string was just moved from; clearing it gives it a known state before it is
            // filled again.
            literal.clear();
        }
        // The outer brackets are cut off before parsing. An empty pair raises, as there is no
        // expression in it, and so does a faulty expression, which ends the parsing of the whole
        // text.
        t.segments_.push_back({{}, TfrExpression::Parse(text.substr(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.empty()) t.segments_.push_back({std::move(literal), {}});
    return t;
}

bool TfrTextTemplate::HasExpressions() const {
    // Literal segments carry an empty expression, which is how the two kinds are told apart.
    for (const auto& s : segments_)
        if (!s.expression.Empty()) return true;
    return false;
}
