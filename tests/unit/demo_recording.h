// For the tests of demo files: the scripted match on its island, the game's demos folder
// empty before and after, and what the console shows.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Zandor_con.h"
#include "Zandor_demo.h"
#include "Zandor_demofmt.h"
#include "Zandor_demoplay.h"
#include "Zandor_demoread.h"
#include "Zandor_main.h"
#include "Zandor_rec.h"
#include "application.h"
#include "demo_match.h"
#include "test_support.h"

class DemoRecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGameState();
        StartDemoMatch(1 + 5);
        std::filesystem::remove_all(Demos());
    }
    void TearDown() override
    {
        EndDemos();
        std::filesystem::remove_all(Demos());
    }
    static std::string Demos() { return TestConfigFolder() + plat::NativePath("/demos"); }
    static std::string InDemos(const std::string& file) { return Demos() + plat::PathSeparator + file; }
    // What the console printed since the last call, its rows run together.
    static std::string Printed()
    {
        std::string text;
        for (int32_t i = 0; i < ConsoleBuffer.count; ++i)
            text += ConsoleBuffer.lines[i];
        ConsoleBuffer.count = 0;
        return text;
    }
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The demo's steps, when it reads and replays exactly; -1 otherwise, and why goes to the test's output.
    static int ReplayedSteps(const std::string& name)
    {
        DemoFile_t demo;
        DemoStatus_t status = ReadDemoFile(DemoPath(name), demo);
        const int steps = static_cast<int>(demo.steps);
        if (status.Ok())
            status = ReplayDemo(std::move(demo), ReplayStep);
        if (status.Ok())
            return steps;
        ADD_FAILURE() << status.message;
        return -1;
    }

    ScriptedMatch match_;
};
