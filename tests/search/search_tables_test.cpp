// Margins and reduction tables built from the selectivity settings.
#include <gtest/gtest.h>
#include "search/search_tables.h"
#include "shell/settings.h"

namespace {

struct SelectivityGuard {
    EngineSettings saved = settings;
    explicit SelectivityGuard(int selectivity) {
        set_default_settings();
        search_options.selectivity = int16_t(selectivity);
        build_search_tables();
    }
    ~SelectivityGuard() { settings = saved; }
};

std::string row(int table, int depth) {
    std::string s;
    for (int m = 0; m < 32; m++) s += char('0' + search_tables.reduction[table][depth][m]);
    return s;
}

}  // namespace

TEST(SearchTables, ReductionsAndMarginsGrowWithDepthAndMoveNumber) {
    SelectivityGuard g(100);
    // Margins: none at the root's depth 0, growing with depth until the
    // depth where the pruning stops (9000: never).
    EXPECT_EQ(search_tables.fp_margins[0], 0);
    EXPECT_EQ(search_tables.sep_margins[0], 0);
    for (int i = 1; i < 8; i++) {
        EXPECT_GE(search_tables.fp_margins[i], search_tables.fp_margins[i - 1]) << i;
        EXPECT_GE(search_tables.sep_margins[i], search_tables.sep_margins[i - 1]) << i;
    }
    EXPECT_EQ(search_tables.fp_margins[7], 9000);
    EXPECT_LT(search_tables.fp_margins[4], 9000);
    // Reductions: none for the first moves and shallow depths, more for
    // later moves and deeper nodes, more in the second table than the first.
    for (int t = 0; t < 2; t++)
        for (int d = 0; d < 32; d++)
            for (int m = 1; m < 32; m++) {
                EXPECT_GE(search_tables.reduction[t][d][m], search_tables.reduction[t][d][m - 1]) << t << d << m;
                if (d > 0) {
                    EXPECT_GE(search_tables.reduction[t][d][m], search_tables.reduction[t][d - 1][m]) << t << d << m;
                }
                EXPECT_GE(search_tables.reduction[1][d][m], search_tables.reduction[0][d][m]) << d << m;
            }
    for (int d = 0; d < 3; d++) EXPECT_EQ(row(0, d), std::string(32, '0'));
    EXPECT_EQ(search_tables.reduction[0][8][0], 0);
    EXPECT_GE(search_tables.reduction[1][16][31], 5);
}

TEST(SearchTables, SelectivityExtremes) {
    {
        SelectivityGuard g(0);  // used as 20
        EXPECT_EQ(search_tables.fp_margins[1], 214);
        EXPECT_EQ(search_tables.sep_margins[1], 107);
    }
    {
        SelectivityGuard g(200);
        EXPECT_EQ(search_tables.fp_margins[4], 240);
    }
    {
        SelectivityGuard g(100);
        search_options.FP_depth = 0;
        build_search_tables();
        EXPECT_EQ(search_tables.fp_margins[0], 0);
        for (int i = 1; i < 8; i++) EXPECT_EQ(search_tables.fp_margins[i], 9000);
    }
}
