// Report expressions, as a text object holds them between brackets:
//   [ReportDitta."Denominazione"]          a field of a registered data set
//   [ContestoStampa.Valuta]                 a variable (the template's, the engine's, or one the
//                                           report's value callback answers)
//   [FORMATFLOAT(',0.00', [Prezzo] * 2)]    numbers, 'texts', + - * / DIV MOD, = <> < > <= >=,
//                                           AND OR NOT, parentheses and these functions:
//   IF(c, a, b) FORMATFLOAT(mask, n) FORMATDATETIME(mask, d) STR(x) UPPERCASE(s) LOWERCASE(s)
//   TRIM(s) LENGTH(s) COPY(s, i, n) and the band totals SUM(e[, band]) AVG MIN MAX COUNT([band]).
//   The engine's own names: PAGE#, TOTALPAGES, LINE#, DATE, TIME, TITLE.
// Numbers in an expression use "." as decimal point whatever the program's settings; texts are
// in single quotes with '' for a quote; double quotes name a field.
//
// A parsed expression is a tree that is evaluated against a context; the tree never changes
// after parsing, so the engine keeps the nodes' addresses as keys of the band totals.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/report/ReportValue.h"

ZV_DECLARE_EXCEPTION(EReportExpressionError, Exception);

struct TfrExprNode {
    enum class Op {
        Constant,
        Name,
        Negate,
        Not,
        Add,
        Subtract,
        Multiply,
        Divide,
        IntDiv,
        Mod,
        Equal,
        NotEqual,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        And,
        Or,
        Call,
        Aggregate
    };
    enum class Total { Sum, Count, Avg, Min, Max };

    Op op = Op::Constant;
    TfrValue constant;
    // Name: the whole name as written, without quotes ("ReportDitta.Denominazione"); for a
    // quoted field also the data set part and the field.
    std::string name;
    std::string dataset;
    std::string field;
    bool quotedField = false;
    // Call: upper-case function name.
    std::string function;
    Total total = Total::Sum;
    // Aggregate: the data band named as second argument (empty: the engine picks it).
    std::string band;
    std::vector<std::unique_ptr<TfrExprNode>> args;
};

// What an expression reads while it is evaluated.
class TfrEvalContext {
public:
    virtual ~TfrEvalContext() = default;
    // A name that is not a quoted field: variables, fields written without quotes, built-ins.
    virtual TfrValue Name(const TfrExprNode& node) = 0;
    virtual TfrValue Field(const TfrExprNode& node) = 0;
    virtual TfrValue Aggregate(const TfrExprNode& node) = 0;
};

class TfrExpression {
public:
    TfrExpression() = default;
    // Raises EReportExpressionError naming the text and what was wrong.
    static TfrExpression Parse(std::string_view text);

    bool Empty() const { return root_ == nullptr; }
    TfrValue Evaluate(TfrEvalContext& context) const;
    // The aggregate nodes of the tree, outermost first.
    void CollectAggregates(std::vector<const TfrExprNode*>& out) const;
    bool UsesName(std::string_view upperName) const;

private:
    std::shared_ptr<const TfrExprNode> root_;
};

// Text with bracketed expressions: "Totale: [SUM([Righe.\"Importo\"])] €". A "[" that starts
// no complete bracket stays literal text.
class TfrTextTemplate {
public:
    struct Segment {
        std::string literal;
        TfrExpression expression;  // empty for a literal segment
    };
    static TfrTextTemplate Parse(std::string_view text);

    const std::vector<Segment>& Segments() const { return segments_; }
    bool HasExpressions() const;

private:
    std::vector<Segment> segments_;
};

// Evaluates one node (used by the engine for aggregate arguments).
TfrValue EvaluateNode(const TfrExprNode& node, TfrEvalContext& context);
