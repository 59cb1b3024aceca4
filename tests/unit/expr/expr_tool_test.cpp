// vantor-expr, run as a user would: its output lines and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Status stays -1 when the tool could not be started or did not exit normally.
struct ToolRun {
    std::string out, err;
    int status;
};

// Appends fgets chunks until end of file or a read error; text after a zero byte in a chunk would
// be lost.
std::string read_all(FILE* f) {
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) text += buf;
    return text;
}

// Runs the tool with arguments already quoted for the shell.
ToolRun tool(const std::string& args) {
    // mkstemp creates a uniquely named file, then the descriptor is closed because the shell
    // reopens the file by its path for the redirect.
    char err_path[] = "/tmp/vantor-expr-err-XXXXXX";
    const int fd = mkstemp(err_path);
    if (fd >= 0) close(fd);
    // popen captures only standard output, so standard error goes to the temporary file.
    std::string command = std::string(VANTOR_EXPR_PATH) + " " + args + " 2>" + err_path;
    ToolRun r{"", "", -1};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    r.out = read_all(p);
    int status = pclose(p);
    // pclose returns a wait status; only a normal exit yields a status code.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* e = fopen(err_path, "r")) {
        r.err = read_all(e);
        fclose(e);
    }
    // The file is removed even when it could not be read.
    unlink(err_path);
    return r;
}

TEST(Tool, PrintsCodeResultAndRequestedVariables) {
    // -s sets a variable before evaluation and -p asks for one to be printed. Output gives the
    // code, then the result, then each requested variable in order, with "absent" for an unknown
    // name. Here red = 1 - 5 / 10 = 0.5.
    ToolRun r = tool("-s t=5 -s tend=10 -p red -p t -p nothing 'red = 1 - t / tend;'");
    EXPECT_EQ(r.out, "code 0\nresult 0.5\nred 0.5\nt 5\nnothing absent\n");
    EXPECT_EQ(r.status, 0);
    // Options may follow the formula, and values are printed with 17 significant digits.
    r = tool("'x = M_PI;' -p x");
    EXPECT_EQ(r.out, "code 0\nresult 3.1415926535897931\nx 3.1415926535897931\n");
}

TEST(Tool, ReportsCompileAndEvaluationCodes) {
    ToolRun r = tool("-p x 'x = 1 + ;'");
    EXPECT_EQ(r.out, "code 12\nx 0\n");  // x was created before the error
    EXPECT_EQ(r.status, 1);
    // y is printed as 2 although evaluation failed afterward: the statement before the division
    // had already run.
    r = tool("-s y=1 -p y 'y = 2; 1 / 0;'");
    EXPECT_EQ(r.out, "code 20\ny 2\n");
    EXPECT_EQ(r.status, 1);
    // "--" ends the options, so a formula beginning with '-' is not read as one.
    r = tool("-- '-2*3;'");
    EXPECT_EQ(r.out, "code 0\nresult -6\n");
}

TEST(Tool, RefusesAWrongCommandLine) {
    // Command-line mistakes exit with status 2 and formula errors with 1; -h prints the usage to
    // standard output and exits with 0.
    EXPECT_EQ(tool("").status, 2);
    EXPECT_EQ(tool("-s x 'x;'").status, 2);
    EXPECT_EQ(tool("-s x=abc 'x;'").status, 2);
    EXPECT_EQ(tool("'1;' '2;'").status, 2);
    ToolRun help = tool("-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vantor-expr"), std::string::npos);
}

TEST(Tool, ParseErrorsSayWhatAndWhere) {
    const struct {
        const char* text;   // the formula, as typed
        int code;
        const char* meaning;
        int column;         // 1-based, under which the caret stands
    } cases[] = {
        {"x = 1 + ;", 12, "syntax error: empty statement or operand, or a misplaced ';', '&' or ','", 7},
        // A ';' inside parentheses: the '(' left open is marked.
        {"y = (1 + 2;", 12, "syntax error: empty statement or operand, or a misplaced ';', '&' or ','", 5},
        {"y = 1 + 2)", 11, "unbalanced parentheses", 10},
        {"y = 1 + 2", 13, "the formula does not end with ';'", 10},
        {"y = sin(1, 2);", 16, "wrong number of arguments", 5},
        {"y = nosuch(1);", 15, "no function of that name", 5},
        {"y = 3 $ 4;", 5, "character not allowed in a formula", 7},
        {"a = 1; ; b = 2;", 12, "syntax error: empty statement or operand, or a misplaced ';', '&' or ','", 8},
        {"y = 2 <note;", 4, "unbalanced comment brackets < >", 7},
        {"y = 2.5.1;", 14, "invalid number or name", 5},
        {"y = (1) 2;", 12, "syntax error: empty statement or operand, or a misplaced ';', '&' or ','", 9},
    };
    // Standard error must be three lines: the code, its meaning and column; the text indented by
    // two spaces; and a caret under that column. For "y = 1 + 2" the column is 10, one past the
    // end, so the caret follows nine spaces.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ToolRun r = tool(std::string("'") + c.text + "'");
        EXPECT_EQ(r.status, 1);
        // rfind from position 0 checks only that standard output starts with the code line.
        EXPECT_EQ(r.out.rfind("code " + std::to_string(c.code) + "\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "vantor-expr: parse error " + std::to_string(c.code) + ": " + c.meaning + " at character " +
                             std::to_string(c.column) + "\n  " + c.text + "\n  " + std::string(c.column - 1, ' ') +
                             "^\n");
    }
}

// Unlike parse errors, these errors are a single line on standard error, with no text and no
// caret.
TEST(Tool, EvaluationErrorsAndCommandLineMistakesAreOneLine) {
    const struct {
        const char* args;
        int status;
        const char* err;
    } cases[] = {
        {"'y = 2 / (1 - 1);'", 1, "vantor-expr: evaluation error 20: division by zero\n"},
        {"'y = logn(8, 1);'", 1, "vantor-expr: evaluation error 19: math error (an argument outside the function's domain)\n"},
        {"", 2, "vantor-expr: no formula text given; see vantor-expr -h\n"},
        {"-s x 'x;'", 2, "vantor-expr: expected NAME=VALUE, got 'x'; see vantor-expr -h\n"},
        {"-s x=abc 'x;'", 2, "vantor-expr: bad value in 'x=abc'; see vantor-expr -h\n"},
        {"'1;' '2;'", 2, "vantor-expr: more than one formula text: '2;'; see vantor-expr -h\n"},
        {"-p", 2, "vantor-expr: missing argument after '-p'; see vantor-expr -h\n"},
        {"--no-such-flag", 2, "vantor-expr: unknown option '--no-such-flag'; see vantor-expr -h\n"},
        {"-q 'x;'", 2, "vantor-expr: unknown option '-q'; see vantor-expr -h\n"},
        {"-s 9x=1 'x;'", 2, "vantor-expr: not a valid variable name: '9x'; see vantor-expr -h\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
