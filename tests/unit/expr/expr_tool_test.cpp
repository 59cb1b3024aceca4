// vantor-expr, run as a user would: its output lines and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    std::string out;
    int status;
};

// Runs the tool with arguments already quoted for the shell; stderr is dropped.
ToolRun tool(const std::string& args) {
    std::string command = std::string(VANTOR_EXPR_PATH) + " " + args + " 2>/dev/null";
    ToolRun r{"", -1};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(Tool, PrintsCodeResultAndRequestedVariables) {
    ToolRun r = tool("-s t=5 -s tend=10 -p red -p t -p nothing 'red = 1 - t / tend;'");
    EXPECT_EQ(r.out, "code 0\nresult 0.5\nred 0.5\nt 5\nnothing absent\n");
    EXPECT_EQ(r.status, 0);
    r = tool("'x = M_PI;' -p x");
    EXPECT_EQ(r.out, "code 0\nresult 3.1415926535897931\nx 3.1415926535897931\n");
}

TEST(Tool, ReportsCompileAndEvaluationCodes) {
    ToolRun r = tool("-p x 'x = 1 + ;'");
    EXPECT_EQ(r.out, "code 12\nx 0\n");  // x was created before the error
    EXPECT_EQ(r.status, 1);
    r = tool("-s y=1 -p y 'y = 2; 1 / 0;'");
    EXPECT_EQ(r.out, "code 20\ny 2\n");
    EXPECT_EQ(r.status, 1);
    r = tool("-- '-2*3;'");
    EXPECT_EQ(r.out, "code 0\nresult -6\n");
}

TEST(Tool, RefusesAWrongCommandLine) {
    EXPECT_EQ(tool("").status, 2);
    EXPECT_EQ(tool("-s x 'x;'").status, 2);
    EXPECT_EQ(tool("-s x=abc 'x;'").status, 2);
    EXPECT_EQ(tool("'1;' '2;'").status, 2);
    ToolRun help = tool("-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vantor-expr"), std::string::npos);
}

}  // namespace
