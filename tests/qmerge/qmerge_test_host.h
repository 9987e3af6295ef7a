#pragma once
// A small host for the Q-Merge tests: its function table stands in for the
// built-ins, with functions that count their calls, check arities and
// types, pass variables by name and fail on purpose; its clock is a fake
// one that moves only when read.

#include "qmerge/qmerge_interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qmerge_test {

using namespace ostrel;
using kx::String;
using kx::Var;
using kx::Vector;

inline std::string text(const String& s)
{
    return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

inline String string_of(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// Values for bindings.
inline Var txt(const char* s)
{
    Var v;
    v.set_cstring(s);
    return v;
}
inline Var num(double d)
{
    Var v;
    v.set_double(d);
    return v;
}
inline Var integer(int i)
{
    Var v;
    v.set_int(i);
    return v;
}
inline Var date(int y, int m, int d)
{
    Var v;
    v.set_date_ymd(y, m, d);
    return v;
}
inline Var null() { return Var(); }

using Bindings = std::vector<std::pair<const char*, Var>>;

class TestHost : public QMergeInterpreter {
public:
    int calls = 0;       // calls() and calls_false()
    uint32_t now = 1000; // the fake clock: each reading moves it by step
    uint32_t step = 0;
    bool refuse_inject = false;

    TestHost()
    {
        constants_define();
        log.collect();
        limits.clock = [this] {
            now += step;
            return now;
        };
    }

    void host_functions_add() override;

    void bind(const Bindings& vars)
    {
        for (const auto& [name, value] : vars)
            variable_define(name, value);
    }

protected:
    bool inject_file_read(const String& path, String& out, int max_bytes) override
    {
        return !refuse_inject && QMergeInterpreter::inject_file_read(path, out, max_bytes);
    }
};

namespace handlers {

inline TestHost& host_of(QMergeInterpreter& interp) { return static_cast<TestHost&>(interp); }

inline int calls(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    ++host_of(interp).calls;
    result.set_bool(1);
    return 0;
}

inline int calls_false(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    ++host_of(interp).calls;
    result.set_bool(0);
    return 0;
}

inline int echo(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    if (args.count > 0)
        result = *args.at(0);
    return 0;
}

inline int pair(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    out.append(args.at(0)->as_string());
    out.append(args.at(1)->as_string());
    return 0;
}

inline int count(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_double(args.count);
    return 0;
}

inline int join(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    for (int i = 0; i < args.count; ++i)
        out.append(args.at(i)->as_string());
    return 0;
}

inline int truth(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_bool(1);
    return 0;
}

// bump(vn): adds 1 to the variable named by its argument.
inline int bump(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (Var* v = interp.variable_find(args.at(0)->text.data))
        v->set_double(v->as_double() + 1);
    return 0;
}

inline int fail(Vector<Var>&, Var&, QMergeInterpreter& interp) { return interp.error(0, "fail() went wrong."); }

// big(n): a text of n bytes.
inline int big(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    out.set_length(args.at(0)->as_int());
    out.fill('x');
    return 0;
}

inline int contact(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_cstring("<a@b>");
    return 0;
}

} // namespace handlers

inline const QMergeFunctionEntry test_functions[] = {
    {"calls", "", handlers::calls},
    {"calls_false", "", handlers::calls_false},
    {"echo", "?", handlers::echo},
    {"pair", "ns", handlers::pair},
    {"upto", "nos", handlers::count},
    {"join", "s*", handlers::join},
    {"typed", "nsdb", handlers::truth},
    {"bump", "vn", handlers::bump},
    {"fail", "", handlers::fail},
    {"big", "n", handlers::big},
    {"contact", "", handlers::contact},
    {nullptr, nullptr, nullptr},
};

inline void TestHost::host_functions_add() { functions_add(test_functions); }

// One merge: its status, the text afterwards, and the error it left.
struct Merged {
    int status = 0;
    std::string text;
    std::string message;
    int position = -1;
    std::string statement;
};

inline Merged merge(TestHost& host, const std::string& tmpl, int part = QM_PART_TEXT_BODY,
                    int mode = QM_TEMPLATE_PLAIN, int encoding = QM_OUTPUT_NONE)
{
    host.last_error_message.free();
    host.last_error_statement.free();
    host.error_position = -1;
    String t = string_of(tmpl);
    Merged m;
    m.status = host.merge_part(part, t, mode, encoding);
    m.text = text(t);
    m.message = text(host.last_error_message);
    m.position = host.error_position;
    m.statement = text(host.last_error_statement);
    return m;
}

// A row of a golden table. A row with a message expects status 1 (unless
// it says otherwise), that message, the error at `position` and the text
// left unmerged; other rows expect the merged output.
struct Case {
    const char* note;
    std::string tmpl;
    std::string output = {};
    const char* message = nullptr;
    int position = -1;
    Bindings vars = {};
    int status = -1; // -1: 0, or 1 when a message is given
};

inline void run_cases(const std::vector<Case>& cases, int part = QM_PART_TEXT_BODY)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        TestHost host;
        host.bind(c.vars);
        const Merged m = merge(host, c.tmpl, part);
        const int status = c.status >= 0 ? c.status : c.message ? QM_ERROR : QM_OK;
        EXPECT_EQ(m.status, status);
        if (c.message) {
            EXPECT_EQ(m.message, c.message);
            EXPECT_EQ(m.position, c.position);
        }
        if (status == QM_OK || status == QM_NIXBODY)
            EXPECT_EQ(m.text, c.output);
        else
            EXPECT_EQ(m.text, c.tmpl) << "a failed run leaves its text unmerged";
    }
}

} // namespace qmerge_test
