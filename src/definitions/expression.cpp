/*
 * Compiles the text of a formula into a flat list of steps and runs that list on a small stack of
 * doubles. The parser descends through the grammar and emits each operator after its operands,
 * while it counts how deep the stack will get. Names become slot numbers during compilation, so
 * evaluate() does no text work and takes an array whose order must match the resolver's. Any error
 * in the text gives no expression at all. Not-a-number stands for a missing value and passes
 * through most operations, so a result built on missing data is normally missing too.
 */
#include "definitions/expression.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "text/number_format.h"

namespace qz {

// emit() and evaluate() must agree on what each operation takes from the stack and leaves on it.
// emit() counts an operation it does not name as binary, so a new one of another shape needs its
// own case in both.
enum class Expression::Op : std::uint8_t {
    Constant,
    Load,
    Time,
    Negate,
    Not,
    BitNot,
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
    BitAnd,
    BitOr,
    BitXor,
    ShiftLeft,
    ShiftRight,
    JumpIfFalse,  // pops the condition
    Jump,
    Call,
};

namespace {

using Op = Expression::Op;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// A Call step carries this id in its slot field. A new function needs a value here, a row in
// FUNCTIONS and a case in call_function().
enum class Function : std::uint8_t {
    Abs,
    Sqrt,
    Min,
    Max,
    Pow,
    Round,
    Floor,
    Ceil,
    Exp,
    Log,
    Log10,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    IsNaN,
};

struct FunctionInfo {
    std::string_view name;
    Function id;
    // The exact number of arguments; call() refuses fewer or more.
    std::uint8_t arguments;
};

constexpr std::array<FunctionInfo, 18> FUNCTIONS{{
    {"abs", Function::Abs, 1},
    {"sqrt", Function::Sqrt, 1},
    {"min", Function::Min, 2},
    {"max", Function::Max, 2},
    {"pow", Function::Pow, 2},
    {"round", Function::Round, 1},
    {"floor", Function::Floor, 1},
    {"ceil", Function::Ceil, 1},
    {"exp", Function::Exp, 1},
    {"log", Function::Log, 1},
    {"log10", Function::Log10, 1},
    {"sin", Function::Sin, 1},
    {"cos", Function::Cos, 1},
    {"tan", Function::Tan, 1},
    {"asin", Function::Asin, 1},
    {"acos", Function::Acos, 1},
    {"atan", Function::Atan, 1},
    {"isNaN", Function::IsNaN, 1},
}};

// Derived from FUNCTIONS at compile time, so the list of names cannot drift from what the parser
// accepts.
constexpr std::array<std::string_view, FUNCTIONS.size()> FUNCTION_NAMES = [] {
    std::array<std::string_view, FUNCTIONS.size()> names{};
    for (std::size_t i = 0; i < FUNCTIONS.size(); ++i) names[i] = FUNCTIONS[i].name;
    return names;
}();

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A dot may stand inside a name but not begin one, since primary() reads a leading dot as the
// start of a number.
bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number for the bit operators, or nothing when the value has no such form.
std::optional<std::int64_t> as_integer(double value) {
    // The limit lies just under 2^63 (about 9.22e18), so the cast cannot overflow. Fractions are
    // cut toward zero: 3.7 gives 3 and -3.7 gives -3.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

// A recursive-descent parser for one text, used once and then dropped. Each parsing method returns
// false on the first error, and the caller passes that up without undoing the steps already
// emitted, since run() then discards them all.
class ExpressionParser {
public:
    ExpressionParser(std::string_view text, const Expression::Resolver& resolve,
                     const Expression::ConstantLookup* constant)
        : text_(text), resolve_(resolve), constant_(constant) {}

    std::optional<Expression> run() {
        if (text_.size() > MAX_EXPRESSION_LENGTH) return std::nullopt;
        if (!ternary(0)) return std::nullopt;
        skip_blanks();
        // Leftover text is an error: "2 3" parses the 2, stops before the 3 and is refused.
        if (pos_ != text_.size() || steps_.empty()) return std::nullopt;
        // evaluate() has a stack of fixed size and does not check it while running, so deeper
        // expressions must be refused here.
        if (max_stack_ > MAX_EXPRESSION_STACK) return std::nullopt;
        Expression result;
        result.steps_ = std::move(steps_);
        // Sorting first puts equal slots side by side, which std::unique needs, so a channel used
        // twice is listed once.
        std::sort(references_.begin(), references_.end());
        references_.erase(std::unique(references_.begin(), references_.end()), references_.end());
        result.references_ = std::move(references_);
        return result;
    }

private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    bool accept(std::string_view token) {
        skip_blanks();
        if (text_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }

    // An operator that must not be the first half of a longer one ("<" of "<=" or "<<").
    bool accept_alone(std::string_view token, std::string_view not_followed_by) {
        skip_blanks();
        if (text_.substr(pos_, token.size()) != token) return false;
        const std::size_t next = pos_ + token.size();
        // The tighter "|" level sees "a || b" before the "||" level does. Without this test it
        // would take the first bar as a bit operator and then fail on the second.
        if (next < text_.size() && not_followed_by.find(text_[next]) != std::string_view::npos) {
            return false;
        }
        pos_ = next;
        return true;
    }

    // Appends a step and follows the stack depth it will cause. For a + b * c the depth goes 1, 2,
    // 3 for the loads, 2 after the multiplication and 1 after the addition, so max_stack_ is 3.
    void emit(Op op, double value = 0.0, std::uint32_t slot = 0, std::uint8_t arguments = 0) {
        steps_.push_back({op, arguments, slot, value});
        switch (op) {
            case Op::Constant:
            case Op::Load:
            case Op::Time:
                ++stack_;
                break;
            case Op::Negate:
            case Op::Not:
            case Op::BitNot:
            case Op::Jump:
                break;
            case Op::JumpIfFalse:
                --stack_;
                break;
            case Op::Call:
                // The arguments are replaced by one result: two arguments lower the depth by one,
                // and one leaves it as it was.
                stack_ -= static_cast<std::size_t>(arguments) - 1;
                break;
            default:
                --stack_;  // the binary operators
                break;
        }
        max_stack_ = std::max(max_stack_, stack_);
    }

    // Bounds the recursion, so that deeply nested text cannot exhaust the program's own stack. One
    // pair of parentheses costs three levels: ternary, unary and primary each add one.
    bool deeper(std::size_t depth) const { return depth < MAX_EXPRESSION_DEPTH; }

    bool ternary(std::size_t depth) {
        // A condition with two branches becomes steps with jumps. For c ? a : b they are: 0 load
        // c, 1 jump to 4 if false, 2 load a, 3 jump to 5, 4 load b. Both targets are unknown when
        // their jumps are emitted, so they are filled in once the branches have been parsed.
        if (!deeper(depth) || !binary(0, depth + 1)) return false;
        if (!accept("?")) return true;
        const std::size_t jump_false = steps_.size();
        emit(Op::JumpIfFalse);
        const std::size_t stack_before = stack_;
        if (!ternary(depth + 1) || !accept(":")) return false;
        const std::size_t jump_end = steps_.size();
        emit(Op::Jump);
        steps_[jump_false].slot = static_cast<std::uint32_t>(steps_.size());
        stack_ = stack_before;  // the other branch starts from the same stack
        // Parsing a full ternary here groups chains to the right: a ? b : c ? d : e reads as a ? b
        // : (c ? d : e).
        if (!ternary(depth + 1)) return false;
        steps_[jump_end].slot = static_cast<std::uint32_t>(steps_.size());
        return true;
    }

    struct Level {
        std::string_view token;
        std::string_view not_followed_by;
        Op op;
    };

    // Binary operators by level, loosest first, all left-associative.
    static constexpr std::array<std::array<Level, 4>, 10> LEVELS{{
        {{{"||", "", Op::Or}}},
        {{{"&&", "", Op::And}}},
        {{{"|", "|", Op::BitOr}}},
        {{{"^", "", Op::BitXor}}},
        {{{"&", "&", Op::BitAnd}}},
        {{{"==", "", Op::Equal}, {"!=", "", Op::NotEqual}}},
        {{{"<=", "", Op::LessEqual},
          {">=", "", Op::GreaterEqual},
          {"<", "<=", Op::Less},
          {">", ">=", Op::Greater}}},
        {{{"<<", "", Op::ShiftLeft}, {">>", "", Op::ShiftRight}}},
        {{{"+", "", Op::Add}, {"-", "", Op::Subtract}}},
        {{{"*", "", Op::Multiply}, {"/", "", Op::Divide}, {"%", "", Op::Modulo}}},
    }};

    // Reads one operand from the next tighter level, then loops over this level's operators. The
    // loop is what groups to the left: 8 - 3 - 2 emits 8, 3, subtract, 2, subtract, which gives 3.
    // The depth is not raised from level to level, as the table already bounds that recursion.
    bool binary(std::size_t level, std::size_t depth) {
        if (level == LEVELS.size()) return unary(depth);
        if (!binary(level + 1, depth)) return false;
        for (;;) {
            const Level* found = nullptr;
            for (const Level& candidate : LEVELS[level]) {
                // Rows with fewer than four operators are padded with empty tokens. An empty token
                // would match at any position, so the search must stop at the first.
                if (candidate.token.empty()) break;
                if (accept_alone(candidate.token, candidate.not_followed_by)) {
                    found = &candidate;
                    break;
                }
            }
            if (!found) return true;
            if (!binary(level + 1, depth)) return false;
            emit(found->op);
        }
    }

    // Signs bind tighter than every binary operator, so -a * b negates a before multiplying.
    // Prefixes may be stacked, and each one uses up depth. A unary plus emits nothing.
    bool unary(std::size_t depth) {
        if (!deeper(depth)) return false;
        if (accept("-")) {
            if (!unary(depth + 1)) return false;
            emit(Op::Negate);
            return true;
        }
        if (accept("+")) return unary(depth + 1);
        if (accept_alone("!", "=")) {
            if (!unary(depth + 1)) return false;
            emit(Op::Not);
            return true;
        }
        if (accept("~")) {
            if (!unary(depth + 1)) return false;
            emit(Op::BitNot);
            return true;
        }
        return primary(depth + 1);
    }

    bool primary(std::size_t depth) {
        if (!deeper(depth)) return false;
        skip_blanks();
        if (pos_ >= text_.size()) return false;
        // Inside parentheses the whole grammar starts again at its loosest level.
        if (accept("(")) return ternary(depth + 1) && accept(")");
        const char c = text_[pos_];
        if (is_digit(c) || c == '.') return number();
        if (!is_name_start(c)) return false;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
        const std::string_view name = text_.substr(start, pos_ - start);
        // A name followed by a parenthesis is taken as a function even if a channel has the same
        // name. accept() skips blanks, so "abs (x)" is a call too.
        if (accept("(")) return call(name, depth);
        // Tested before the resolver, so a channel with this name cannot be reached.
        if (name == "timeNow") {
            emit(Op::Time);
            return true;
        }
        const std::optional<std::uint32_t> slot = resolve_(name);
        // The resolver goes first, so a channel hides a constant of the same name. A changed
        // constant takes effect only when the expression is compiled again, and constants do not
        // appear among the references.
        if (!slot && constant_ && *constant_) {
            // A tune constant: fixed while the tune is open, so it is compiled in as a number.
            const std::optional<double> value = (*constant_)(name);
            if (!value || !std::isfinite(*value)) return false;
            emit(Op::Constant, *value);
            return true;
        }
        if (!slot) return false;
        references_.push_back(*slot);
        emit(Op::Load, 0.0, *slot);
        return true;
    }

    bool call(std::string_view name, std::size_t depth) {
        const auto found = std::find_if(FUNCTIONS.begin(), FUNCTIONS.end(),
                                        [&](const FunctionInfo& f) { return f.name == name; });
        if (found == FUNCTIONS.end()) return false;
        // Arguments are full expressions left on the stack in order. max(a) fails for want of a
        // comma, and max(a, b, c) fails because a closing parenthesis is expected after b.
        for (std::uint8_t i = 0; i < found->arguments; ++i) {
            if (i > 0 && !accept(",")) return false;
            if (!ternary(depth + 1)) return false;
        }
        if (!accept(")")) return false;
        emit(Op::Call, 0.0, static_cast<std::uint32_t>(found->id), found->arguments);
        return true;
    }

    bool number() {
        const std::size_t start = pos_;
        if (text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X") {
            pos_ += 2;
            std::uint64_t value = 0;
            std::size_t digits = 0;
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                const char h = text_[pos_++];
                const unsigned d =
                    is_digit(h) ? unsigned(h - '0') : unsigned((h | 0x20) - 'a' + 10);
                // Sixteen digits fill the 64 bits of value, and a seventeenth would overflow it.
                // Leading zeros count as digits. Values above 2^53 may be rounded when they become
                // a double.
                if (++digits > 16) return false;
                // For 0x1F this gives 1, then 1 * 16 + 15 = 31.
                value = value * 16 + d;
            }
            if (digits == 0) return false;
            emit(Op::Constant, static_cast<double>(value));
            return true;
        }
        while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            std::size_t at = pos_ + 1;
            if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) ++at;
            // The exponent is taken only when a digit follows. In "2e" the letter stays unread,
            // and run() refuses the text because of it.
            if (at < text_.size() && is_digit(text_[at])) {
                pos_ = at;
                while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
            }
        }
        const std::optional<double> value = text::parse_decimal(text_.substr(start, pos_ - start));
        if (!value || !std::isfinite(*value)) return false;
        emit(Op::Constant, *value);
        return true;
    }

    std::string_view text_;
    const Expression::Resolver& resolve_;
    const Expression::ConstantLookup* constant_;
    std::size_t pos_ = 0;
    std::vector<Expression::Step> steps_;
    std::vector<std::uint32_t> references_;
    std::size_t stack_ = 0;
    std::size_t max_stack_ = 0;
};

std::optional<Expression> Expression::compile(std::string_view text, const Resolver& resolve) {
    return ExpressionParser(text, resolve, nullptr).run();
}

std::optional<Expression> Expression::compile(std::string_view text, const Resolver& resolve,
                                              const ConstantLookup& constant) {
    return ExpressionParser(text, resolve, &constant).run();
}

// The names live in static storage, so the span stays valid for the whole run of the program.
std::span<const std::string_view> Expression::functions() {
    return FUNCTION_NAMES;
}

namespace {

double call_function(Function f, const double* a) {
    switch (f) {
        case Function::Abs:
            return std::fabs(a[0]);
        case Function::Sqrt:
            return std::sqrt(a[0]);
        case Function::Min:
            // std::min and std::max give a different answer for not-a-number depending on which
            // argument it is, so a missing value is tested for first.
            return std::isnan(a[0]) || std::isnan(a[1]) ? NOT_A_NUMBER : std::min(a[0], a[1]);
        case Function::Max:
            return std::isnan(a[0]) || std::isnan(a[1]) ? NOT_A_NUMBER : std::max(a[0], a[1]);
        case Function::Pow:
            return std::pow(a[0], a[1]);
        case Function::Round:
            return std::round(a[0]);
        case Function::Floor:
            return std::floor(a[0]);
        case Function::Ceil:
            return std::ceil(a[0]);
        case Function::Exp:
            return std::exp(a[0]);
        case Function::Log:
            return std::log(a[0]);
        case Function::Log10:
            return std::log10(a[0]);
        case Function::Sin:
            return std::sin(a[0]);
        case Function::Cos:
            return std::cos(a[0]);
        case Function::Tan:
            return std::tan(a[0]);
        case Function::Asin:
            return std::asin(a[0]);
        case Function::Acos:
            return std::acos(a[0]);
        case Function::Atan:
            return std::atan(a[0]);
        case Function::IsNaN:
            // Turns a missing value into an ordinary 1 or 0, so a formula can choose a fallback:
            // isNaN(x) ? 0 : x gives 0 when x was not delivered.
            return std::isnan(a[0]) ? 1.0 : 0.0;
    }
    return NOT_A_NUMBER;
}

// Both operands are cut to whole numbers first, so 6.9 & 3 works on 6 and 3 and gives 2. If either
// has no such form, the result is not-a-number.
double integer_op(Op op, double a, double b) {
    const auto x = as_integer(a);
    const auto y = as_integer(b);
    if (!x || !y) return NOT_A_NUMBER;
    switch (op) {
        case Op::BitAnd:
            return static_cast<double>(*x & *y);
        case Op::BitOr:
            return static_cast<double>(*x | *y);
        case Op::BitXor:
            return static_cast<double>(*x ^ *y);
        case Op::ShiftLeft:
            // A shift by a negative count or by 64 or more is undefined in C++, so counts outside
            // 0 to 62 give not-a-number.
            if (*y < 0 || *y > 62) return NOT_A_NUMBER;
            return static_cast<double>(static_cast<std::uint64_t>(*x) << *y);
        case Op::ShiftRight:
            if (*y < 0 || *y > 62) return NOT_A_NUMBER;
            return static_cast<double>(*x >> *y);
        default:
            return NOT_A_NUMBER;
    }
}

}  // namespace

double Expression::evaluate(std::span<const double> slots, double seconds) const {
    // Left uninitialised, because each step reads only what earlier steps have pushed. The
    // parser's limit on the stack keeps top within the array.
    std::array<double, MAX_EXPRESSION_STACK + 1> stack;
    std::size_t top = 0;  // number of values on the stack
    const std::size_t count = steps_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = steps_[i];
        switch (step.op) {
            case Op::Constant:
                stack[top++] = step.value;
                continue;
            case Op::Load:
                // A slot past the end of the caller's array counts as a channel that was not
                // delivered.
                stack[top++] = step.slot < slots.size() ? slots[step.slot] : NOT_A_NUMBER;
                continue;
            case Op::Time:
                stack[top++] = seconds;
                continue;
            case Op::Negate:
                stack[top - 1] = -stack[top - 1];
                continue;
            case Op::Not: {
                const double v = stack[top - 1];
                stack[top - 1] = std::isnan(v) ? NOT_A_NUMBER : (v == 0.0 ? 1.0 : 0.0);
                continue;
            }
            case Op::BitNot: {
                const auto v = as_integer(stack[top - 1]);
                stack[top - 1] = v ? static_cast<double>(~*v) : NOT_A_NUMBER;
                continue;
            }
            case Op::JumpIfFalse: {
                const double c = stack[--top];
                // With an unknown condition neither branch can be chosen, so the whole expression
                // ends here, even when the condition is nested inside a call.
                if (std::isnan(c)) return NOT_A_NUMBER;
                // One less than the target, because the loop's own increment follows. Targets lie
                // ahead of their jumps, so the loop comes to an end.
                if (c == 0.0) i = step.slot - 1;
                continue;
            }
            case Op::Jump:
                i = step.slot - 1;
                continue;
            case Op::Call: {
                // Moves top down to the first argument, so that the function sees its arguments in
                // order from there. For max(2, 5) top goes from 2 to 0, the 5 is written over the
                // 2, and top becomes 1.
                top -= step.arguments;
                stack[top] = call_function(static_cast<Function>(step.slot), &stack[top]);
                ++top;
                continue;
            }
            default:
                // Leaves only the switch: the binary operators share the code below, while the
                // cases above have already moved on to the next step.
                break;
        }
        // The right operand was pushed last, so it comes off first. The left one stays in place
        // and is overwritten by the result.
        const double b = stack[--top];
        const double a = stack[top - 1];
        double r = NOT_A_NUMBER;
        // Arithmetic passes not-a-number on by itself, but comparisons would turn it into a plain
        // true or false, so they and the logical operators test for it.
        const bool any_nan = std::isnan(a) || std::isnan(b);
        switch (step.op) {
            case Op::Add:
                r = a + b;
                break;
            case Op::Subtract:
                r = a - b;
                break;
            case Op::Multiply:
                r = a * b;
                break;
            case Op::Divide:
                // Division by zero gives a missing value instead of an infinity, which a later
                // comparison would treat as a real number.
                r = b == 0.0 ? NOT_A_NUMBER : a / b;
                break;
            case Op::Modulo:
                // The remainder keeps the sign of the left operand and may be fractional: -7 % 3
                // gives -1 and 5.5 % 2 gives 1.5.
                r = b == 0.0 ? NOT_A_NUMBER : std::fmod(a, b);
                break;
            case Op::Less:
                r = any_nan ? NOT_A_NUMBER : (a < b ? 1.0 : 0.0);
                break;
            case Op::LessEqual:
                r = any_nan ? NOT_A_NUMBER : (a <= b ? 1.0 : 0.0);
                break;
            case Op::Greater:
                r = any_nan ? NOT_A_NUMBER : (a > b ? 1.0 : 0.0);
                break;
            case Op::GreaterEqual:
                r = any_nan ? NOT_A_NUMBER : (a >= b ? 1.0 : 0.0);
                break;
            case Op::Equal:
                r = any_nan ? NOT_A_NUMBER : (a == b ? 1.0 : 0.0);
                break;
            case Op::NotEqual:
                r = any_nan ? NOT_A_NUMBER : (a != b ? 1.0 : 0.0);
                break;
            case Op::And:
                // Both sides have already been evaluated, so nothing is skipped: 0 && x is missing
                // when x is missing.
                r = any_nan ? NOT_A_NUMBER : (a != 0.0 && b != 0.0 ? 1.0 : 0.0);
                break;
            case Op::Or:
                r = any_nan ? NOT_A_NUMBER : (a != 0.0 || b != 0.0 ? 1.0 : 0.0);
                break;
            default:
                r = integer_op(step.op, a, b);
                break;
        }
        stack[top - 1] = r;
    }
    // An expression with no steps leaves the stack empty and gives not-a-number. An infinite
    // result is turned into not-a-number too, so callers have one case to test.
    const double result = top == 1 ? stack[0] : NOT_A_NUMBER;
    return std::isfinite(result) ? result : NOT_A_NUMBER;
}

}  // namespace qz
