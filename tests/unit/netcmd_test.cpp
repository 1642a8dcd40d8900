// The console's network commands without a server: their usage lines, the messages for a
// session that is not there, bad addresses, a server list with nothing in it, and the fake link's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zandor_con.h"
#include "Zandor_netgame.h"
#include "Zandor_nethost.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// A line typed into the console and what it prints.
struct Printed_t {
    const char* line;
    Lines printed;
};

class NetCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        ConsoleSeparator = std::string(ConsoleColumns, '=');
    }
    void TearDown() override
    {
        // The range test leaves a lag of 250, a jitter of 40 and a loss of 5 behind, which must
        // not reach a later test.
        Run("net_fakelag 0; net_fakejitter 0; net_fakeloss 0");
    }

    static Lines Run(const std::string& line)
    {
        // Emptying the buffer first makes the copied lines those of this command alone.
        ConsoleBuffer.count = 0;
        ExecuteCommandLine(line, true);
        return Lines(ConsoleBuffer.lines, ConsoleBuffer.lines + ConsoleBuffer.count);
    }
};

TEST_F(NetCommands, WithoutASessionEachCommandSaysWhatIsMissing)
{
    // A printed message longer than a console row comes back as several lines: the bad port
    // message breaks after 60 characters, in the middle of 65535.
    const Printed_t cases[] = {
        {"connect", {"CONNECT [HOST[:PORT] | N]"}},
        {"disconnect", {"Not connected"}},
        {"reconnect", {"No server to reconnect to"}},
        {"say", {"SAY [TEXT]"}},
        {"say hello there", {"Not connected"}},
        {"status", {"Not connected"}},
        {"CONNECT 127.0.0.1:99999", {"Cannot connect to 127.0.0.1:99999: bad port \"99999\" (1 to 65", "535)"}},
        {"connect :26260", {"Cannot connect to :26260: no host in \":26260\""}},
        {"connect 1", {"No server 1 in the list"}},
        {"connect 123456", {"No server 123456 in the list"}},
        {"host 65536", {"The port must be between [0; 65535]"}},
        {"host -1", {"The port must be between [0; 65535]"}},
        {"kick 1", {"Not hosting"}},
        {"sv_bots 3", {"Not hosting"}},
        {"sv_snaprate", {"Not hosting"}},
    };
    for (const auto& c : cases) {
        // Besides its message, a refused command must leave no session behind, neither as a client
        // nor as a host.
        EXPECT_EQ(Run(c.line), c.printed) << c.line;
        EXPECT_FALSE(NetPlaying()) << c.line;
        EXPECT_FALSE(Hosting()) << c.line;
    }
}

TEST_F(NetCommands, TheFakeLinksSettingsKeepTheirRange)
{
    // The cases share the settings and depend on their order. The first one expects the 0 from
    // before any change, and the third still reads 250 because 1001 was refused and the value from
    // the second case stayed. Text that is not a number gets the same message as a number out of
    // range.
    const Printed_t cases[] = {
        {"net_fakelag", {"net_fakelag=0"}},
        {"net_fakelag 250; net_fakelag", {"net_fakelag=250"}},
        {"net_fakelag 1001; net_fakelag", {"Must be between [0; 1000]", "net_fakelag=250"}},
        {"net_fakelag -5", {"Must be between [0; 1000]"}},
        {"net_fakejitter 40; net_fakejitter", {"net_fakejitter=40"}},
        {"net_fakejitter 99999", {"Must be between [0; 1000]"}},
        {"net_fakeloss 5; net_fakeloss", {"net_fakeloss=5"}},
        {"net_fakeloss 101", {"Must be between [0; 100]"}},
        {"net_fakeloss ten", {"Must be between [0; 100]"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.line), c.printed) << c.line;
}

}  // namespace
